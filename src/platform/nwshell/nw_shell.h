// The emulated NetWare shell of one workstation. A process loads it once; from then
// on NETWAREREQUEST serves its requests from the network on disk, and DOS paths of
// the forms "SYS:..", "SERVER/SYS:.." and "F:.." (a drive mapped with Allocate
// Permanent Directory Handle) resolve to files on the servers' volumes.
//
// The workstation's state is <root>/workstations/<NAME>/shell.dat, mapped shared by
// every process that loads a shell of the same name: two programs of one workstation
// see one connection table, two workstations see two.
//
// With NWTRANSPORT=tcp and a nwserver.conf in the root (docs/nwserver.md) the shell
// is a client of nwserver instead: its state is a file of the OS user's own
// (NWCLIENTSTATEPATH, 0600) that also keeps each slot's session; attach asks HELLO
// which server has an address, login is LOGIN, the E1h and E3h requests and the
// files of the servers' volumes go over TCP. Drive mappings and directory handles
// (E2h) stay in the workstation's tables; the server is asked whether a directory is
// there to map. Printing is not served in this mode yet.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/nwshell/netware_request.h"
#include "platform/nwshell/nw_answers.h"
#include "platform/nwshell/nw_layout.h"
#include "platform/nwshell/nw_network.h"

namespace nwserve {
class Transport;
struct Reply;
struct Link;
}

class NwShell {
public:
    static std::unique_ptr<NwShell> open(const std::string& root, std::string_view station);
    ~NwShell();
    NwShell(const NwShell&) = delete;
    NwShell& operator=(const NwShell&) = delete;

    void serve(NetWareRegisters& regs);
    DosPathResult resolve(std::string_view dosPath, std::string& hostPath);

    const std::string& stationName() const { return station_; }
    nwnet::Network& network() { return net_; }
    nwlayout::StationLayout& state() { return *layout_; }

    // Where the named server answers (what a shell learns from the network before it
    // has a connection to ask a bindery); over TCP the HELLO of its nwserver.conf line.
    std::optional<nwnet::Address> locateServer(std::string_view name) const;
    // Takes the oldest broadcast message waiting on a connection slot (index 0..7).
    // 1 and the text when there was one, else 0. sender, when given, receives the
    // sending connection's number (0: the server itself).
    int takeBroadcast(int slot, std::string& text, uint8_t* sender = nullptr);
    // The slot (0..7) requests go to when they name no connection, or -1.
    int defaultSlot();
    // The server-side record of a slot's connection, when it is still attached.
    std::optional<nwlayout::ConnectionRecord> connectionOf(int slot);
    // The same, read from the slot server's connections file the caller has open.
    std::optional<nwlayout::ConnectionRecord> connectionOf(int slot, const nwnet::Connections& conns);
    // The login name on a slot, empty when it is not logged in.
    std::string loginNameOf(int slot);
    // What an open of printer 1..3 goes to (DosPrintSpooler): while the printer is
    // captured, a new job in its queue, when this workstation is logged in to the
    // queue's server and the queue is there (else -1); 0 while it is not captured.
    int spool(int printer, DosPrintJob& job);

    // True when the servers are reached over TCP (nwserver).
    bool overTcp() const { return client_ != nullptr; }
    // The DOS services of the servers' files over TCP (what the DOS paths that
    // resolve "on a server" use); null on the shared directory.
    DosRemote* remoteFiles();

private:
    NwShell(std::string root, std::string station);
    bool openState(const std::string& dir, const std::string& path);
    struct Client;
    // The TCP side: the address of each server (HELLO, asked once), and this
    // program's connection for a slot's session (null when the slot has none).
    std::optional<std::string> serverAtOverTcp(const nwnet::Address& address);
    nwserve::Transport* transportOf(int slot);
    // What remote files and print jobs reach a slot's session through.
    nwserve::Link linkOf(int slot);
    uint8_t loginOverTcp(nwanswer::Packet& p);
    uint8_t forward(uint8_t function, nwanswer::Packet& p);
    void endSession(int slot);
    // After a reply on a slot's socket: a socket without a good reply goes, and a
    // session the server refused (FDh) is cleared from the state.
    void settleReply(int slot, const nwserve::Reply& r);
    using Packet = nwanswer::Packet;

    void registerCall(NetWareRegisters& regs);
    uint8_t packetCall(NetWareRegisters& regs);
    uint8_t attach(int id);
    uint8_t detach(int id);
    uint8_t logout(int id);
    void renumber();
    void clearDrivesOf(int id);
    void freeDrive(int drive);

    uint8_t login(Packet& p);
    // Tells the records of the server slot a workstation slot holds.
    nwanswer::Mine ownedBy(int slot) const;
    uint8_t allocateDirectoryHandle(Packet& p);
    uint8_t deallocateDirectoryHandle(Packet& p);

    bool loggedIn(int slot);
    std::string serverOf(int slot) const;
    // Starts serving one request or path (or a question asked between them).
    void beginRequest();
    // A server's bindery and connection slots, opened on first use and kept open (the
    // bindery reads again only what changed) until the server's directory goes; null
    // when the server's files cannot be opened. What it gives holds for the request.
    struct ServerFiles;
    ServerFiles* serverFiles(const std::string& server);
    nwbind::Bindery* bindery(const std::string& server);
    nwnet::Connections* connections(const std::string& server);
    bool hasVolume(const std::string& server, std::string_view volume);
    // The server whose internetwork address this is (what an attach goes by).
    std::optional<std::string> serverAt(const nwnet::Address& address);
    // The volume-relative path ("SYS/MAIL/12A3F/MAIL.DAT") of rest below dir ('/'
    // separated, as a drive keeps it) on a volume of the server; nothing when the
    // volume is not one the server has or a component would leave it.
    std::optional<std::string> volumePath(const std::string& server, std::string_view volume, std::string_view dir,
                                          std::string_view rest);
    // Whether a volume-relative directory ("SYS/MAIL/12A3F") is there to map: on the
    // server's files, or over TCP a search the server answers.
    bool directoryThere(const std::string& server, const std::string& path);
    // A volume-relative path as the remote services take it ("CORP/SYS:MAIL\12A3F").
    static std::string serverPath(const std::string& server, const std::string& path);

    std::string root_;
    std::string station_;
    nwnet::Network net_;
    nwhost::File file_;
    nwhost::Mapping map_;
    nwlayout::StationLayout* layout_ = nullptr;
    std::map<std::string, std::unique_ptr<ServerFiles>> servers_;
    std::unique_ptr<Client> client_;
    uint64_t request_ = 0;           // counts requests and path resolutions
    uint64_t serversCheckedAt_ = 0;  // the second the kept files were last found in place
};

// Loads the shell of this process: the network at root, workstation station (upper
// case, 1..47 of A-Z, 0-9, '-', '_'). Installs it as the NETWAREREQUEST shell, the
// DOS path resolver and the printer ports' spooler. 1 on success, 0 when the root or
// station cannot be used.
int NWSTARTSHELL(const std::string& root, std::string_view station);
// The same from the environment: NWROOT (default ~/.local/share/velantrix/net) and
// NWSTATION (default the host name). What a program calls at its start.
int NWLOADSHELL();
// NWSTATION, or the host name made into a station name.
std::string NWDEFAULTSTATION();
// The shell state of a workstation that reaches its servers over TCP:
// $XDG_STATE_HOME/velantrix/<station>.dat (~/.local/state when it is not set; on
// Windows under %LOCALAPPDATA%). Empty when no such directory is known.
std::string NWCLIENTSTATEPATH(std::string_view station);
// Unloads the shell: requests complete with FFh again and no path resolves.
void NWSTOPSHELL();
// The loaded shell, or null.
NwShell* NWCURRENTSHELL();

// Volume-relative path from a DOS remainder ("MAIL\12A3F\MAIL.DAT"): components
// upper-cased and joined with '/'. False for ".." and the names Windows reads as it
// (DOSCLIMBS), a drive or volume inside the path, control characters and DOS device
// names, which would leave the volume.
bool NWVOLUMEPATH(std::string_view rest, std::string& out);
