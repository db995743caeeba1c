// A print job made through a file server's queue requests, as a workstation's shell
// makes one for a captured port when it reaches the server over TCP: E3h 68h Create
// Queue Job And File gives the job and a file handle, WRITE fills it, and closing it
// is E3h 69h Close File And Start Queue Job; a job that cannot be finished whole is
// taken back with E3h 6Ah Remove Job From Queue.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/dos/dos_remote.h"
#include "platform/nwserver/nw_remote_files.h"
#include "platform/nwserver/nw_transport.h"

namespace nwserve {

// Get Bindery Object ID (E3h 35h) of a print queue: the completion code and its ID.
uint8_t queueIdOf(Transport& transport, std::string_view queue, uint32_t& id);
// A new job in the queue with the port's capture flags (the job's client record
// area) and a description: 0 and the job's file in out, or the completion code.
// The file writes after the job's header; its close starts the job.
uint8_t createQueueJob(Transport& transport, uint32_t queueId, std::span<const uint8_t> captureFlags,
                       std::string_view description, std::unique_ptr<DosRemoteFile>& out, uint32_t* number = nullptr);
// The same through a link (the shell's slot): the job is its session's, and a job
// not written whole is taken back, never started.
uint8_t createQueueJob(const Link& link, uint32_t queueId, std::span<const uint8_t> captureFlags,
                       std::string_view description, std::unique_ptr<DosRemoteFile>& out, uint32_t* number = nullptr);
// Remove Job From Queue: the completion code.
uint8_t removeQueueJob(Transport& transport, uint32_t queueId, uint32_t number);

}  // namespace nwserve
