#pragma once
// The worker's end of its socket: jobs in, news and answers out, and the requests through
// which the engine reaches the job's files (the source handed over, outputs made by the
// program). Requests from several render threads take turns.
#include "framework/SourceFile.h"
#include "framework/WorkerJob.h"

#include <mutex>
#include <string>

namespace pictavo {

class CWorkerChannel final : public IWorkerFiles, public IWorkerJobContext {
public:
    explicit CWorkerChannel(int socket) : socket_(socket) {}

    // Waits for the next job; false when the program has gone.
    bool NextJob();
    // Answers the job and forgets its source.
    void Finish(WireMessage answer);

    const WireMessage& Request() const override { return job_; }
    void Send(const WireMessage& event) override;

    int OpenSource(const std::string& path) override;
    bool OpenOutput(const std::string& folder, int& fd, std::string& token) override;
    std::string CommitOutput(const std::string& token, const std::string& stem, const std::string& ext) override;
    bool CommitOutputAs(const std::string& token, const std::string& path, bool overReservation) override;
    void DiscardOutput(const std::string& token) override;
    bool RemoveOutput(const std::string& path) override;

private:
    // Sends a request and waits for its reply; false (errno set) when refused.
    bool Ask(const WireMessage& request, WireMessage& reply);

    int socket_;
    std::mutex lock_;
    WireMessage job_;
    int source_ = -1;
    std::string sourcePath_;
};

} // namespace pictavo
