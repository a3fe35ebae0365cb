// SPDX-License-Identifier: MIT
// Inputs, identities and reasons, the same on every system: what the system
// says comes from the verbs of file_system.hpp; what is refused, and in what
// words, is decided here.
#include "files/file_io.hpp"

#include <cerrno>
#include <system_error>

#include "files/file_io_internal.hpp"

namespace quorvel {

namespace detail {

int Fail(IoResult& r, int error, std::string text) {
    r.error = error;
    r.detail = std::move(text);
    return 0;
}

int FailSystem(IoResult& r, int code) {
    Fail(r, code, {});
    r.system_error = true;
    return 0;
}

std::string QuotedVerbatim(const std::string& name) { return "'" + name + "'"; }

const char* KindText(FileKind kind) {
    switch (kind) {
        case FileKind::kDirectory: return "a directory";
        case FileKind::kPipe: return "a FIFO (named pipe)";
        case FileKind::kCharDevice: return "a character device";
        case FileKind::kBlockDevice: return "a block device";
        case FileKind::kSocket: return "a socket";
        case FileKind::kSymlink: return "a symbolic link";
        default: return "not a regular file";
    }
}

}  // namespace detail

using detail::Fail;
using detail::FailSystem;

FileId IdentityOf(const std::string& path, const FileOps& ops) {
    FileFacts facts;
    if (path.empty() || ops.identify(path.c_str(), &facts) != 0) return {};
    return facts.id;
}

FileFacts StandardStreamFacts(int which, const FileOps& ops) {
    Handle h = kNoHandle;
    FileFacts facts;
    if (ops.standard_stream(which, &h, &facts) != 0) return {};
    return facts;
}

std::string IoResult::Reason() const {
    if (!detail.empty()) return detail;
    if (error == 0) return {};
    return system_error ? SystemErrorText(error) : std::generic_category().message(error);
}

std::string SameFileAsInput(const FileId& output, const Inputs& inputs) {
    for (const NamedInput& input : inputs) {
        if (input.id == output) {
            return "it is the same file as the " + input.what + " " + detail::QuotedVerbatim(input.name) +
                   "; nothing was written";
        }
    }
    return {};
}

// ---- inputs --------------------------------------------------------------------

InputFile::~InputFile() {
    if (owned && handle != kNoHandle) ops->close(handle);
}

int InputFile::Open(const std::string& path, InputKinds kinds, IoResult& r, const FileOps& file_ops) {
    ops = &file_ops;
    name = path;
    FileFacts facts;
    Handle h = kNoHandle;
    const int code = ops->open_input(path.c_str(), kinds == InputKinds::kFilesAndPipes, &h, &facts);
    if (code != 0) return FailSystem(r, code);
    if (h == kNoHandle) {
        // Looked at, not opened: opening some devices already does something.
        if (facts.kind == FileKind::kDirectory) return Fail(r, EISDIR, {});
        return Fail(r, EINVAL, std::string("it is ") + detail::KindText(facts.kind) + ", not a regular file");
    }
    handle = h;
    owned = true;
    first_of_pipe = facts.kind == FileKind::kPipe;
    r.id = facts.id;
    r.size = facts.kind == FileKind::kRegular ? facts.size : -1;
    return 1;
}

int InputFile::OpenStandardInput(IoResult& r, const FileOps& file_ops) {
    ops = &file_ops;
    name = kStandardStream;
    owned = false;
    first_of_pipe = false;
    FileFacts facts;
    Handle h = kNoHandle;
    const int code = ops->standard_stream(0, &h, &facts);
    if (code != 0) return FailSystem(r, code);
    handle = h;
    if (facts.kind == FileKind::kRegular) {
        r.id = facts.id;
        r.size = facts.size;
    }
    return 1;
}

std::ptrdiff_t InputFile::Read(void* buf, std::size_t len, IoResult& r) {
    std::size_t got = 0;
    const int code = ops->read(handle, buf, len, &got, first_of_pipe);
    first_of_pipe = false;
    if (code == kNoWriter) {
        Fail(r, ENXIO, "it is a FIFO (named pipe) that nobody is writing to");
        return -1;
    }
    if (code != 0) {
        FailSystem(r, code);
        return -1;
    }
    if (got > len) {  // a count that makes no sense
        Fail(r, EIO, {});
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

namespace detail {

int OpenInputOrStandardInput(const std::string& path, InputKinds kinds, InputFile& in, IoResult& r,
                             const FileOps& ops) {
    if (path == kStandardStream) return in.OpenStandardInput(r, ops);
    return in.Open(path, kinds, r, ops);
}

}  // namespace detail

}  // namespace quorvel
