#pragma once
// Every kind of job a worker runs, by the type its request carries.
#include "framework/WorkerJob.h"

#include <string>

namespace pictavo {

// Null for a type no module handles.
WorkerJobHandler FindWorkerJob(const std::string& type);
// Prepares the parsers while the worker may still read anything (fonts, coders, data).
// `picturePolicy` off leaves ImageMagick without its security policy (the sandbox alone holds).
void PrepareWorkerEngines(const std::string& programFolder, const std::string& privateFolder, bool picturePolicy);

} // namespace pictavo
