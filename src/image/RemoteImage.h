#pragma once
// Pictures in a worker: the program's side sends a picture's analysis or conversion and
// relays the worker's progress to the row and to the task's observers; the worker's side runs
// the imaging engine.
#include "framework/WorkerJob.h"
#include "image/ImgTasks.h"

namespace pictavo {

int AnalyzeInWorker(CImgTaskResult& result);
bool ConvertInWorker(CImgConvertTask& task, CImgTaskResult& result);

// Worker jobs "imginfo" and "imgconvert".
WireMessage RunImageInfoJob(IWorkerJobContext& context);
WireMessage RunImageConvertJob(IWorkerJobContext& context);

} // namespace pictavo
