#pragma once
// Inside a worker: what a job's handler gets and gives. Each module that parses outside files
// has its handlers beside the code that sends their jobs (a Remote*.cpp file).
#include "framework/WorkerWire.h"

namespace pictavo {

class IWorkerJobContext {
public:
    virtual ~IWorkerJobContext() = default;
    // The job as the program sent it; its source is reached through OpenSourceFile.
    virtual const WireMessage& Request() const = 0;
    // Progress and other news for the program (any thread).
    virtual void Send(const WireMessage& event) = 0;
};

// Runs a job and returns its answer (the type is set by the caller).
using WorkerJobHandler = WireMessage (*)(IWorkerJobContext& context);

} // namespace pictavo
