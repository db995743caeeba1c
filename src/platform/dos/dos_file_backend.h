// What each host backend provides to the portable part of the DOS file services.
// Paths here are host paths (after resolution).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_types.h"

namespace dosbackend {

enum class Disposition { OpenExisting, CreateTruncate, CreateNew };
// Whether a new file's create runs the create hook (DOSSETCREATEHOOK). A file
// server's own creates run none: the workstation that asked for the file runs it
// through its DOS services.
enum class CreateHook { Run, Skip };

// Opens or creates a host file with DOS access and sharing; DosFile::kClosed and a
// DOS error code on failure. A create that loses to a sharing conflict leaves the
// file as it was.
DosNativeHandle open(const std::string& host, DosAccess access, DosShare share,
                     Disposition disposition, int& error, CreateHook hook = CreateHook::Run);
bool close(DosNativeHandle handle);
// Opens a printer port's device (or what stands for it) for writing, without the
// sharing locks a device cannot hold.
DosNativeHandle openPort(const std::string& device, int& error);
// The platform's own device of printer 1..3.
std::string portDevice(int printer);
std::int64_t read(DosNativeHandle handle, void* buffer, std::size_t count);
std::int64_t write(DosNativeHandle handle, const void* buffer, std::size_t count);
std::int64_t seek(DosNativeHandle handle, std::int64_t offset, DosSeek from);

// Runs the create hook (DOSSETCREATEHOOK) for a file just made at host.
void created(const std::string& host);
// A fresh name for a new file on its way to its own name: hidden, and matched by no
// search for mailbox files.
std::string temporaryName();

int remove(const std::string& host);
int rename(const std::string& from, const std::string& to);
// Moves from over to in one step, replacing a file there.
int replace(const std::string& from, const std::string& to);

// Every entry of the search's directory that matches the pattern and attributes.
int search(const std::string& hostPattern, unsigned attributes, std::vector<DosFindData>& out);

DosDateTime now();

int currentDrive();
int setDrive(int drive);
int currentDirectory(std::string& path);
int setDirectory(const std::string& host);
bool isDirectory(const std::string& host);

}  // namespace dosbackend
