// Print queues of the emulated file servers. A queue is a bindery object of the
// print-queue type with a directory SYS/SYSTEM/<hex ID>.QDR/ on its server. A job is
// written there under a hidden temporary name and becomes ready by a rename to
// <8 hex digits>.JOB once its writer closed it, numbered above every ready job, so
// the numbers give the order jobs became ready in; a job whose writer never got to
// the rename (a process that died) is never printed.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nwshell/nw_layout.h"
#include "platform/nwshell/nw_network.h"

namespace nwqueue {

// Completion codes of the queue requests.
constexpr uint8_t kQueueError = 0xD0;
constexpr uint8_t kNoQueue = 0xD1;
constexpr uint8_t kNoQueueRights = 0xD3;
constexpr uint8_t kQueueFull = 0xD4;
constexpr uint8_t kNoQueueJob = 0xD5;
constexpr uint8_t kNoJobRights = 0xD6;

// The queue directory of queue ID on a server (a server directory as Network gives it).
std::string directory(const std::string& serverDir, uint32_t queueId);
// Makes the queue object and its directory; a queue that exists keeps its jobs.
// A queue without users gets them (Q_USERS): the group EVERYONE when the server has
// one, else every user there but GUEST. Completion code (nwcc).
uint8_t create(nwnet::Network& net, std::string_view server, std::string_view name, uint32_t& id);
// The queue's object ID, when the server has a print queue of that name.
std::optional<uint32_t> find(const nwnet::Network& net, std::string_view server, std::string_view name);
// Every print queue of a server: ID and name.
std::vector<std::pair<uint32_t, std::string>> list(const nwnet::Network& net, std::string_view server);

struct Job {
    uint32_t number = 0;
    std::string path;
    nwlayout::PrintJobHeader header{};
    uint64_t dataSize = 0;
};

// The header of a new job, in bytes.
std::string header(std::string_view owner, uint32_t ownerId, std::string_view station, const uint8_t* captureFlags);
// A fresh name for a job being written.
std::string temporaryName();
// Makes the job written at tempPath ready in dir, numbered after every ready job.
// False when it cannot be (the temporary file then stays, never printed).
bool makeReady(const std::string& dir, const std::string& tempPath, uint32_t* number = nullptr);
// The ready jobs of a queue directory, lowest number first. A file whose name or
// header is not a job's is left out.
std::vector<Job> ready(const std::string& dir);
// Names of the jobs still being written (or left by a writer that died).
std::vector<std::string> unfinished(const std::string& dir);
// Jobs made through a file server's queue requests are numbered when they are made,
// as NetWare numbers them: written under a name that carries the number and made
// ready by a rename to that number's job name. The requests carry 16-bit numbers.
constexpr uint32_t kMaxJobNumber = 0xFFFF;
// The number above every job of dir, ready or being written; 0 when there is none.
uint32_t nextNumber(const std::string& dir);
// The name a numbered job is written under.
std::string pendingName(uint32_t number);
// Makes the numbered job written at path ready; when a writer of the shared
// directory took its number meanwhile, under the next free one (number follows).
bool startJob(const std::string& dir, const std::string& path, uint32_t& number);
// Whether an object may queue jobs: Q_USERS holds it, or a group that has it as a
// member (GROUP_MEMBERS, or its own GROUPS_I'M_IN), or an object it is
// security-equivalent to.
bool isQueueUser(const nwbind::Bindery& bindery, uint32_t queueId, uint32_t objectId);

// The bytes the program printed (what follows the header). False when unreadable.
bool readData(const Job& job, std::string& data);
// What a print server hands on: a banner page when the job asks for one, the data,
// and a form feed when the capture did not suppress it.
std::string printout(const Job& job, const std::string& data);

}  // namespace nwqueue
