#pragma once
// The program's side of one job's files: it makes the unnamed outputs a worker asks for, in
// the folders the job allows only, names them, and removes what the job named when the job
// does not finish. A worker's requests are not trusted: names stay inside their folder.
#include "framework/AtomicOutput.h"
#include "framework/WorkerWire.h"

#include <map>
#include <string>
#include <vector>

namespace pictavo {

class CWorkerBroker {
public:
    CWorkerBroker(std::vector<std::string> folders, std::vector<std::string> reserved);
    // Answers a request of the worker; false when the message is no request of this kind.
    bool Handle(const WireMessage& message, int socket);
    // The job finished: what it left unnamed goes.
    void Finish();
    // The job did not finish: what it named and what it left unnamed go.
    void Undo();

private:
    WireMessage Open(const WireMessage& request);
    WireMessage Commit(const WireMessage& request);
    WireMessage CommitAs(const WireMessage& request);
    WireMessage Remove(const WireMessage& request);
    bool FolderAllowed(const std::string& folder) const;
    bool Reserved(const std::string& path) const;

    std::vector<std::string> folders_;
    std::vector<std::string> reserved_;
    std::map<std::string, CAtomicOutput> open_;
    std::map<std::string, std::string> folderOf_;
    std::vector<std::string> named_;
    int next_ = 0;
};

} // namespace pictavo
