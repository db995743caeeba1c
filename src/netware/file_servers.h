// Attaching to other file servers, naming servers, counting attachments.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

// Result of LOGINANDATTACHTOFILESERVER.
inline constexpr int ATTACH_FAILED = -1;        // unreachable; preferred connection as before
inline constexpr int ATTACH_LOGGED_IN = 0;      // was logged in already; target is preferred
// 1..8: a connection logged in as "GUEST" for this caller; target is preferred, and the
// caller restores its saved preferred connection and then logs out and detaches it.

// Makes the named server's connection the shell's preferred one, attaching and
// logging in as "GUEST" when the workstation is not logged in there.
int LOGINANDATTACHTOFILESERVER(std::string_view server);

// Logout From File Server, then Detach From File Server, on that connection.
void LOGOUTANDDETACHFROMFILESERVER(std::uint8_t connectionId);

// The preferred server's name in upper case (room 48); empty when it cannot be read.
void GETSERVERNAME(std::span<char> name);
// The same, as the server spells it.
void GETFILESERVERNAME(std::span<char> name);

// In-use slots of the shell's connection table.
int COUNTATTACHMENTS();

// Work on another file server for the life of this object: saves the preferred
// connection, attaches; on the way out restores the saved connection and then logs
// out and detaches a connection it made. An empty server name stays on the preferred
// server and only saves and restores it. When the attach fails nothing is owed and
// nothing is done.
class FileServerAttachment {
public:
    explicit FileServerAttachment(std::string_view server);
    ~FileServerAttachment() { end(); }
    FileServerAttachment(const FileServerAttachment&) = delete;
    FileServerAttachment& operator=(const FileServerAttachment&) = delete;

    // -1, 0 or the connection ID made for this attachment.
    int result() const { return result_; }
    explicit operator bool() const { return result_ != ATTACH_FAILED; }
    // The preferred connection when the attachment began.
    std::uint8_t saved() const { return saved_; }

    // Restores and closes now instead of at the end of the scope.
    void end();
    // Keeps the target server preferred and its connection open; the caller owns
    // whatever the result says it owes. Returns the result.
    int keep();

private:
    std::uint8_t saved_;
    int result_;
    bool owed_;
};
