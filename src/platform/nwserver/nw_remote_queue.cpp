/*
 * Puts a print job into a server's queue from the client side and hands back a file whose writes
 * become the job's data. createQueueJob sends the job entry, reads the job number and file handle
 * out of the reply, and wraps the adopted handle in a JobFile. From then on the JobFile decides
 * the job's fate: its close either starts the job or removes it. Those later requests go through a
 * SessionLink, since number and handle mean something only in the session that made them.
 */
#include "platform/nwserver/nw_remote_queue.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dos/dos_file.h"
#include "platform/nwserver/nw_remote_files.h"
#include "platform/nwshell/nw_codes.h"
#include "platform/nwshell/nw_layout.h"

namespace nwserve {

namespace {
constexpr std::size_t kEntry = 256;       // a job entry
constexpr std::size_t kReplyEntry = 54;   // what Create Queue Job And File gives back of it
constexpr std::size_t kDescription = 54;  // offsets in the entry
constexpr std::size_t kClientArea = 104;

// A request packet: its length word, then the bytes.
std::vector<uint8_t> packet(std::vector<uint8_t> body) {
    // The length goes low byte first, unlike the high-low fields inside the body. A create request
    // has 1 + 4 + 256 = 261 bytes (0105h), so the packet begins 05 01.
    const auto n = static_cast<uint16_t>(body.size());
    body.insert(body.begin(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
    return body;
}
// Appends v high byte first: 00012A3Fh becomes 00 01 2A 3F.
void hl32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
}
// A reply that is neither ok nor refused counts as a plain failure, whatever its code field holds.
uint8_t codeOf(const Reply& r) { return r.ok || r.refused ? r.code : nwcc::kFailure; }

// The job number travels as 16 bits, high byte first: 300 is sent as 01 2C.
std::vector<uint8_t> jobPacket(uint8_t sub, uint32_t queueId, uint32_t number) {
    std::vector<uint8_t> body{sub};
    hl32(body, queueId);
    body.push_back(static_cast<uint8_t>(number >> 8));
    body.push_back(static_cast<uint8_t>(number));
    return packet(std::move(body));
}

// A job's request in the session that made it, and no other's.
uint8_t jobRequest(const SessionLink& session, uint8_t sub, uint32_t queueId, uint32_t number) {
    Transport* t = session.reach();
    if (!t) return nwcc::kNotLoggedIn;
    const Reply r = t->netware(0xE3, jobPacket(sub, queueId, number), 0);
    session.settle(r);
    return codeOf(r);
}

class JobFile : public DosRemoteFile {
public:
    JobFile(uint32_t queueId, uint32_t number, RemoteFile file)
        : session_(file.session()), queueId_(queueId), number_(number), file_(std::move(file)) {}
    // Never closed: never started.
    ~JobFile() override { discard(); }
    int64_t read(void*, std::size_t) override { return -1; }
    int64_t write(const void* buffer, std::size_t count) override {
        const int64_t n = file_.write(buffer, count);
        // One short or failed write marks the job for good; later writes that succeed do not clear
        // it.
        if (n != static_cast<int64_t>(count)) spoiled_ = true;
        return n;
    }
    int64_t seek(int64_t offset, DosSeek from) override { return file_.seek(offset, from); }
    bool close() override {
        if (!file_.isOpen()) return false;
        // The order matters: the file is closed before the start request, and a failed close or a
        // spoiled job skips that request and falls through to the removal.
        if (file_.close() && !spoiled_ && jobRequest(session_, 0x69, queueId_, number_) == nwcc::kOk) return true;
        // Not written whole or not started: taken back, so that no half job waits
        // in the queue or is ever printed.
        jobRequest(session_, 0x6A, queueId_, number_);
        return false;
    }
    void discard() override {
        // Set before close(), so that close() cannot start the job and takes the removal path.
        spoiled_ = true;
        close();
    }

private:
    // Must stay declared before file_: members are initialised in this order, and the constructor
    // reads file.session() before moving file away.
    SessionLink session_;
    uint32_t queueId_;
    uint32_t number_;
    RemoteFile file_;
    bool spoiled_ = false;  // a write failed or fell short
};
}  // namespace

uint8_t queueIdOf(Transport& t, std::string_view queue, uint32_t& id) {
    std::vector<uint8_t> body{0x35, 0, static_cast<uint8_t>(nwlayout::kTypePrintQueue)};
    body.push_back(static_cast<uint8_t>(queue.size()));
    body.insert(body.end(), queue.begin(), queue.end());
    const Reply r = t.netware(0xE3, packet(std::move(body)), 54);
    if (codeOf(r) != nwcc::kOk) return codeOf(r);
    // A success code with fewer than four bytes holds no whole ID; id is left unchanged on every
    // failure.
    if (r.body.size() < 4) return nwcc::kFailure;
    id = uint32_t{r.body[0]} << 24 | uint32_t{r.body[1]} << 16 | uint32_t{r.body[2]} << 8 | r.body[3];
    return nwcc::kOk;
}

uint8_t createQueueJob(Transport& t, uint32_t queueId, std::span<const uint8_t> captureFlags,
                       std::string_view description, std::unique_ptr<DosRemoteFile>& out, uint32_t* number) {
    return createQueueJob(linkTo(t), queueId, captureFlags, description, out, number);
}

uint8_t createQueueJob(const Link& link, uint32_t queueId, std::span<const uint8_t> captureFlags,
                       std::string_view description, std::unique_ptr<DosRemoteFile>& out, uint32_t* number) {
    Transport* t = link.transport ? link.transport() : nullptr;
    if (!t) return nwcc::kNotLoggedIn;
    // The job and its handle are the session's the request goes in.
    const SessionLink session(link, *t);
    std::vector<uint8_t> body{0x68};
    hl32(body, queueId);
    std::vector<uint8_t> entry(kEntry, 0);
    std::memset(entry.data() + 6, 0xFF, 4 + 6);  // any server, at once
    // At most 49 bytes are copied, so byte 103 stays zero and ends the text before the client area
    // at 104.
    std::memcpy(entry.data() + kDescription, description.data(), std::min<std::size_t>(description.size(), 49));
    std::memcpy(entry.data() + kClientArea, captureFlags.data(),
                std::min<std::size_t>(captureFlags.size(), kEntry - kClientArea));
    body.insert(body.end(), entry.begin(), entry.end());
    const Reply r = t->netware(0xE3, packet(std::move(body)), kReplyEntry);
    session.settle(r);
    if (codeOf(r) != nwcc::kOk) return codeOf(r);
    if (r.body.size() < kReplyEntry) return nwcc::kFailure;
    const uint32_t job = uint32_t{r.body[22]} << 8 | r.body[23];
    const uint32_t handle =
        uint32_t{r.body[42]} << 24 | uint32_t{r.body[43]} << 16 | uint32_t{r.body[44]} << 8 | r.body[45];
    RemoteFile file;
    // adopt goes through the link again, which may by now lead to another session, where the same
    // handle number could be a different file. Hence the comparison before the file is used.
    if (RemoteVolume(link).adopt(handle, file) != 0 || !file.session().sameSession(session)) {
        // Sent in the session that made the job; if that session is gone, reach() gives null and
        // nothing is sent.
        jobRequest(session, 0x6A, queueId, job);
        return nwcc::kFailure;
    }
    out = std::make_unique<JobFile>(queueId, job, std::move(file));
    if (number) *number = job;
    return nwcc::kOk;
}

uint8_t removeQueueJob(Transport& t, uint32_t queueId, uint32_t number) {
    return codeOf(t.netware(0xE3, jobPacket(0x6A, queueId, number), 0));
}

}  // namespace nwserve
