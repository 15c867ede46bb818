#pragma once
// How the engine reaches the files of the file it works on. In the program a source is opened
// by its path; inside a worker the program has opened it already and handed the descriptor
// over, and outputs are made and named by the program: a worker never opens a user's path.
#include <string>

namespace pictavo {

// What a worker asks of the program that started it (see src/worker).
class IWorkerFiles {
public:
    virtual ~IWorkerFiles() = default;
    // A new descriptor of the job's source `path`; -1 (errno set) for any other path.
    virtual int OpenSource(const std::string& path) = 0;
    // An unnamed file in `folder`; its descriptor and the token that names it to the program.
    virtual bool OpenOutput(const std::string& folder, int& fd, std::string& token) = 0;
    // The first free name of folder/stem.ext, stem(1).ext, ...; empty (errno set) on failure.
    virtual std::string CommitOutput(const std::string& token, const std::string& stem, const std::string& ext) = 0;
    // Exactly `path`; `overReservation`: an empty file there (a name reserved by the program)
    // is replaced. False with errno (EEXIST when the name is taken).
    virtual bool CommitOutputAs(const std::string& token, const std::string& path, bool overReservation) = 0;
    virtual void DiscardOutput(const std::string& token) = 0;
    // Removes a result this job named (or the reservation it was given).
    virtual bool RemoveOutput(const std::string& path) = 0;
};

// Set once by the worker before its first job; null in the program.
void SetWorkerFiles(IWorkerFiles* files);
IWorkerFiles* WorkerFiles();
inline bool InWorker() { return WorkerFiles() != nullptr; }

// A read-only, close-on-exec descriptor of a regular file to read a source through; -1 with
// errno set (EINVAL for anything that is not a regular file).
int OpenSourceFile(const std::string& path);
// Removes a result this file's work named (the engine's clean-up after a failure or cancel).
bool RemoveOutputFile(const std::string& path);

} // namespace pictavo
