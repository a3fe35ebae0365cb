// SPDX-License-Identifier: MIT
// What the file layer asks of the system it runs on: a few verbs over paths
// and open files, one implementation per system (file_system_posix.cpp,
// file_system_win32.cpp, chosen by CMake). What both systems do alike (the
// safe save, the same-file and protection checks, the clean-up after killed
// saves, every message) is written once above these verbs (file_io.cpp,
// safe_save.cpp, file_reads.cpp).
//
// Every verb is an entry of FileOps, so that a test can make any one of them
// fail by name. Each returns 0, or the system's error code: an errno value on
// POSIX, a GetLastError code on Windows (SystemErrorText gives its text), or
// one of the two codes below that mean the same on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The system cannot do this here (a file system without unnamed files).
inline constexpr int kUnsupported = -1;
// A pipe opened by name that nobody is writing to: reading it would wait for ever.
inline constexpr int kNoWriter = -2;
// A new file's name is taken already.
inline constexpr int kNameTaken = -3;

// An open file: a descriptor on POSIX, a HANDLE's value on Windows.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

enum class FileKind : std::uint8_t {
    kRegular,
    kDirectory,
    kPipe,
    kCharDevice,
    kBlockDevice,
    kSocket,
    kSymlink,
    kOther
};

// Which file a name reaches: the same device (volume) and index (inode, file
// index) is the same file, whatever links or other names led to it.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool known = false;  // false: nothing there (or it could not be looked at)
    bool operator==(const FileId& other) const {
        return known && other.known && device == other.device && index == other.index;
    }
};

// What the system says of a file.
struct FileFacts {
    FileKind kind = FileKind::kOther;
    FileId id;
    std::int64_t size = -1;  // a regular file's size, else -1
    std::uint64_t links = 0;
    bool mine = false;             // its owner is this process's user
    bool owner_differs = false;    // a new file made by this process would have another owner or group
    bool write_protected = false;  // its owner has kept this user from writing it
    std::string protection;        // how, for a message: "mode 0444", "the read-only attribute"
    // Owner, group and permission bits where the system has them (POSIX), so
    // that a new file can keep them; 0 elsewhere.
    std::uint32_t owner = 0, group = 0, mode = 0;
};

// Where a save goes, as open_target found it: the folder, held open where
// the system allows it, and the name within it.
struct SaveTarget {
    std::string path;    // the file that will be replaced, links followed, as messages name it
    std::string folder;  // its folder, as messages name it
    std::string name;    // its name within the folder
    Handle folder_handle = kNoHandle;
    std::string folder_prefix;  // what the system puts before a name in the folder (Windows)
    bool exists = false;
    FileFacts facts;  // of the file there, when it exists
    // A symbolic link that is not followed (the kernel would not follow it
    // for this user either), with its folder and owner; open_target then
    // fails.
    std::string refused_link, refused_link_folder;
    std::uint32_t refused_link_owner = 0;
    // Why the folder cannot be synced, found when it was opened (0: it can be).
    int folder_sync_error = 0;
};

// The verbs. Paths are UTF-8. A Handle that a verb gives out is closed with close.
struct FileOps {
    // Looks at path (following links) and opens it for reading without
    // blocking when it is a regular file, or a pipe and pipes_too. Anything
    // else is looked at only: *h stays kNoHandle and facts->kind says what it is.
    int (*open_input)(const char* path, bool pipes_too, Handle* h, FileFacts* facts);
    // Standard input (0) or output (1), as it is: its handle is not ours to close.
    int (*standard_stream)(int which, Handle* h, FileFacts* facts);
    // Up to len bytes; *got 0 at the end. first_of_pipe: the first read of
    // a pipe opened by name, which tells whether anybody writes to it
    // (kNoWriter when nobody does).
    int (*read)(Handle h, void* buf, std::size_t len, std::size_t* got, bool first_of_pipe);
    // The file path names now, links followed.
    int (*identify)(const char* path, FileFacts* facts);
    // Follows links to the file a save replaces, opens its folder and looks
    // at what is there. The folder handle goes with close_target.
    int (*open_target)(const char* path, SaveTarget* t);
    void (*close_target)(SaveTarget* t);
    // A new file in the target's folder, for writing: named name, or unnamed
    // until name_temp when name is null (kUnsupported where the file system
    // has no such files). *lock stays open until the file is replaced or
    // removed: while it is, no other save takes the file for a leftover.
    // A name that is taken gives kNameTaken.
    int (*create_temp)(const SaveTarget& t, const char* name, Handle* file, Handle* lock);
    // Gives an unnamed temporary file its name (kNameTaken when taken,
    // kUnsupported where the system cannot name it).
    int (*name_temp)(const SaveTarget& t, Handle file, const char* name);
    // The old file's owner, group and permission bits for the new one (less
    // setuid, setgid and sticky), where the system has them.
    int (*keep_owner)(Handle file, const FileFacts& old);
    int (*write)(Handle h, const void* buf, std::size_t len, std::size_t* done);
    // Everything written is on the disk when it returns.
    int (*flush)(Handle h);
    int (*close)(Handle h);
    // Puts the file named temp in place of the target, atomically.
    int (*replace)(const SaveTarget& t, const char* temp);
    // Makes the replacement itself durable.
    int (*sync_folder)(const SaveTarget& t);
    // Opens the file named name in the target's folder (not following a
    // link) to see whether it is a leftover of a killed save: facts of what
    // is there, and *h open only when it is a regular file whose lock no
    // live save holds. A live one gives the system's "busy" code.
    int (*claim)(const SaveTarget& t, const char* name, Handle* h, FileFacts* facts);
    // Removes the file named name from the target's folder: the one claimed
    // as h where the system can remove by handle, else by name.
    int (*remove)(const SaveTarget& t, const char* name, Handle claimed);
    // The names in the target's folder that begin with prefix, where the
    // system can tell them at once for less than looking for each name in
    // turn costs. Any other answer than 0 (kUnsupported where it cannot)
    // leaves the names to be looked for one by one.
    int (*list_names)(const SaveTarget& t, const char* prefix, std::vector<std::string>* names);
};

// The real calls of the system the program runs on.
const FileOps& SystemFileOps();

// The system's text for one of its error codes (kUnsupported and kNoWriter
// included), without a line end or a closing full stop.
std::string SystemErrorText(int code);

// This machine's name, as temporary files carry it.
std::string HostName();

// The environment variable name's value in UTF-8 (on Windows from its UTF-16,
// not through the ANSI code page), or nullopt when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

// name as seen from folder: name itself when folder is empty or name does
// not depend on the current folder, else name inside folder.
std::string PathInFolder(const std::string& folder, const std::string& name);

}  // namespace quorvel
