// The DOS file services' remote paths (dos_remote.h) served through nwserver: a path
// "SERVER/SYS:DIR\FILE" goes to the Transport logged in to SERVER, as RemoteVolume
// and RemoteFile. What the shell installs for the servers it reaches over TCP.
#pragma once
#include <functional>
#include <string_view>

#include "platform/dos/dos_remote.h"
#include "platform/nwserver/nw_remote_files.h"
#include "platform/nwserver/nw_transport.h"

namespace nwserve {

class RemoteDos : public DosRemote {
public:
    // The logged-in transport of a server, or null when the workstation has none.
    using TransportOf = std::function<Transport*(std::string_view server)>;
    // The way to a server's session (the shell's, which settles refused replies as
    // its own requests'); an empty transport function when the workstation has none.
    using LinkOf = std::function<Link(std::string_view server)>;
    explicit RemoteDos(TransportOf transportOf);
    explicit RemoteDos(LinkOf linkOf) : linkOf_(std::move(linkOf)) {}

    int open(std::string_view path, DosAccess access, DosShare share, std::unique_ptr<DosRemoteFile>& out) override;
    int create(std::string_view path, Create kind, std::unique_ptr<DosRemoteFile>& out) override;
    int remove(std::string_view path) override;
    int rename(std::string_view from, std::string_view to) override;
    int replace(std::string_view from, std::string_view to) override;
    int search(std::string_view pattern, unsigned attributes, std::vector<DosFindData>& out) override;

private:
    // The volume of the path's server and the path as that server takes it; the
    // server's name in server.
    RemoteVolume split(std::string_view path, std::string_view& onServer, std::string_view* server = nullptr) const;
    // A rename or a replace of two paths, which must be on one server.
    int move(std::string_view from, std::string_view to, int (RemoteVolume::*how)(std::string_view, std::string_view)) const;
    LinkOf linkOf_;
};

}  // namespace nwserve
