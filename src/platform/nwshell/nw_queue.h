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

// The queue directory of queue ID on a server (a server directory as Network gives it).
std::string directory(const std::string& serverDir, uint32_t queueId);
// Makes the queue object and its directory; a queue that exists keeps its jobs.
// Completion code (nwcc).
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
// The bytes the program printed (what follows the header). False when unreadable.
bool readData(const Job& job, std::string& data);
// What a print server hands on: a banner page when the job asks for one, the data,
// and a form feed when the capture did not suppress it.
std::string printout(const Job& job, const std::string& data);

}  // namespace nwqueue
