// SPDX-License-Identifier: MIT
// The safe save and the clean-up after killed saves, the same on every
// system, over the verbs of file_system.hpp.
#include <algorithm>
#include <cerrno>
#include <string>

#include "files/file_io.hpp"
#include "files/file_io_internal.hpp"
#include "files/temp_name.hpp"

namespace quorvel {

namespace {

using detail::Fail;
using detail::FailSystem;
using detail::QuotedVerbatim;

std::uint32_t HostTag() {
    static const std::uint32_t tag = detail::HostTagOf(HostName());
    return tag;
}

std::string TempPrefix(const SaveTarget& t) { return detail::TempFilePrefix(HostTag(), t.name); }

// What open_target opened goes when the save ends, however it ends.
struct TargetScope {
    TargetScope(const FileOps& o, SaveTarget& target) : ops(o), t(target) {}
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;
    ~TargetScope() { ops.close_target(&t); }
    const FileOps& ops;
    SaveTarget& t;
};

// What may not be replaced at all.
int CheckTarget(const SaveTarget& t, const Inputs& inputs, IoResult& r) {
    if (!t.exists) return 1;
    const FileFacts& f = t.facts;
    if (f.kind == FileKind::kDirectory) return Fail(r, EISDIR, {});
    // A rename would put a regular file in place of a device or a pipe.
    if (f.kind != FileKind::kRegular) {
        return Fail(r, ENOTSUP,
                    QuotedVerbatim(t.path) + " is " + detail::KindText(f.kind) + ", not a regular file; not replaced");
    }
    const std::string same = SameFileAsInput(f.id, inputs);
    if (!same.empty()) return Fail(r, EEXIST, same);
    // A file its owner made read-only is kept (the system would replace it).
    if (f.write_protected) {
        return Fail(r, EACCES, QuotedVerbatim(t.path) + " is write-protected (" + f.protection + "); not replaced");
    }
    return 1;
}

// A save killed where no handler runs leaves its temporary file under one of
// the names of its target. The next save of that target removes such a file
// only when it can be nothing else: a regular file with one link, of this
// user, none of the command's inputs, and no live save holding its lock.
// Only a clean-up: what cannot be looked at or removed costs the save nothing.
// Where the system tells at once which of the target's names are there,
// only those are looked at; else each name in turn.
void RemoveLeftovers(const SaveTarget& t, const Inputs& inputs, const FileOps& ops) {
    const std::string prefix = TempPrefix(t);
    std::vector<std::string> present;
    const bool listed = ops.list_names(t, prefix.c_str(), &present) == 0;
    for (int slot = 0; slot < detail::kTempSlots; ++slot) {
        const std::string name = detail::TempFileNameOf(prefix, slot);
        if (name == t.name) continue;
        if (listed && std::find(present.begin(), present.end(), name) == present.end()) continue;
        Handle h = kNoHandle;
        FileFacts f;
        if (ops.claim(t, name.c_str(), &h, &f) != 0 || h == kNoHandle) continue;
        const bool leftover = f.kind == FileKind::kRegular && f.links == 1 && f.mine &&
                              !(t.exists && f.id == t.facts.id) && SameFileAsInput(f.id, inputs).empty();
        if (leftover) ops.remove(t, name.c_str(), h);
        ops.close(h);
    }
}

// The new file of a save while it is made.
struct Temp {
    Handle file = kNoHandle;
    Handle lock = kNoHandle;
    std::string name;  // once it has one
};

// Gives the temporary file the first free name of the target: take(name)
// creates or names it, kNameTaken sending it on to the next.
template <typename Take>
int FirstFreeName(const SaveTarget& t, Temp& temp, Take take) {
    const std::string prefix = TempPrefix(t);
    for (int slot = 0; slot < detail::kTempSlots; ++slot) {
        const std::string name = detail::TempFileNameOf(prefix, slot);
        if (name == t.name) continue;
        const int code = take(name.c_str());
        if (code == 0) temp.name = name;
        if (code != kNameTaken) return code;
    }
    return kNameTaken;
}

int CreateNamed(const SaveTarget& t, Temp& temp, const FileOps& ops) {
    return FirstFreeName(t, temp, [&](const char* name) { return ops.create_temp(t, name, &temp.file, &temp.lock); });
}

int NameUnnamed(const SaveTarget& t, Temp& temp, const FileOps& ops) {
    return FirstFreeName(t, temp, [&](const char* name) { return ops.name_temp(t, temp.file, name); });
}

// Takes the temporary file away: nothing of it is left.
void Abandon(const SaveTarget& t, Temp& temp, const FileOps& ops) {
    if (temp.file != kNoHandle) ops.close(temp.file);
    if (!temp.name.empty()) ops.remove(t, temp.name.c_str(), kNoHandle);
    if (temp.lock != kNoHandle) ops.close(temp.lock);
    temp = Temp{};
}

int WriteAll(Handle h, std::span<const std::uint8_t> bytes, IoResult& r, const FileOps& ops) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        std::size_t n = 0;
        const int code = ops.write(h, bytes.data() + done, left, &n);
        if (code != 0) return FailSystem(r, code);
        // No progress (or a count that makes no sense) would loop for ever.
        if (n == 0 || n > left) return Fail(r, EIO, {});
        done += n;
    }
    r.bytes = done;
    return 1;
}

// The old file's owner and permissions for the new one; refused rather than
// handing another user's file to whoever saves it.
int KeepOwner(const SaveTarget& t, const Temp& temp, IoResult& r, const FileOps& ops) {
    if (!t.exists) return 1;
    const int code = ops.keep_owner(temp.file, t.facts);
    if (code == 0) return 1;
    if (!t.facts.owner_differs) return FailSystem(r, code);
    return Fail(r, code,
                QuotedVerbatim(t.path) + " belongs to uid " + std::to_string(t.facts.owner) + ", gid " +
                    std::to_string(t.facts.group) + "; the new file could not keep that owner (" +
                    SystemErrorText(code) + "), so it was not replaced");
}

// The new bytes in a temporary file beside the target, flushed and named:
// unnamed while it is written where the file system allows that, so that a
// kill leaves nothing; else named from the start.
int MakeTemp(const SaveTarget& t, std::span<const std::uint8_t> bytes, Temp& temp, IoResult& r, const FileOps& ops) {
    for (bool unnamed = true;; unnamed = false) {
        const int created = unnamed ? ops.create_temp(t, nullptr, &temp.file, &temp.lock) : CreateNamed(t, temp, ops);
        if (created == kUnsupported && unnamed) continue;
        if (created != 0) return FailSystem(r, created);
        if (!KeepOwner(t, temp, r, ops) || !WriteAll(temp.file, bytes, r, ops)) return 0;
        const int flushed = ops.flush(temp.file);
        if (flushed != 0) return FailSystem(r, flushed);
        if (!unnamed) return 1;
        const int named = NameUnnamed(t, temp, ops);
        if (named == 0) return 1;
        if (named != kUnsupported) return FailSystem(r, named);
        Abandon(t, temp, ops);  // cannot be named here: write it again under a name
        r = IoResult{};
    }
}

}  // namespace

int WriteFileSafely(const std::string& path, std::span<const std::uint8_t> bytes, IoResult* result, const FileOps& ops,
                    const Inputs& inputs) {
    IoResult local;
    IoResult& r = ClearedResult(result, local);

    SaveTarget t;
    TargetScope scope(ops, t);
    const int opened = ops.open_target(path.c_str(), &t);
    if (opened != 0) {
        if (t.refused_link.empty()) return FailSystem(r, opened);
        return Fail(r, opened,
                    QuotedVerbatim(t.refused_link) + " is a symbolic link in the shared folder " +
                        QuotedVerbatim(t.refused_link_folder) + " that belongs to another user (uid " +
                        std::to_string(t.refused_link_owner) + "); it is not followed, and nothing was written");
    }
    if (!CheckTarget(t, inputs, r)) return 0;

    RemoveLeftovers(t, inputs, ops);
    Temp temp;
    if (!MakeTemp(t, bytes, temp, r, ops)) {
        Abandon(t, temp, ops);
        return 0;
    }
    const int closed = ops.close(temp.file);
    temp.file = kNoHandle;
    const int replaced = closed != 0 ? closed : ops.replace(t, temp.name.c_str());
    if (replaced != 0) {
        Abandon(t, temp, ops);
        return FailSystem(r, replaced);
    }
    temp.name.clear();  // it is the target now
    ops.close(temp.lock);

    // The new file is in place; until its folder is synced, a power cut may
    // still take the replacement back. The save is done either way, so that
    // is a warning, not a failure.
    const int synced = ops.sync_folder(t);
    if (synced != 0) {
        r.warning = QuotedVerbatim(t.path) + " was written, but its folder " + QuotedVerbatim(t.folder) +
                    " could not be synced to the disk (" + SystemErrorText(synced) +
                    "), so the new file may not survive a power cut yet";
    }
    return 1;
}

}  // namespace quorvel
