// SPDX-License-Identifier: MIT
// The planned failures of fault_injection.hpp over the system's verbs: the
// failing verb returns the planned code (an errno value on POSIX, a system
// error code on Windows) and does nothing else, but close, which still
// closes, as a real failing close does.
#include "fault_injection.hpp"

namespace quorvel::test {
namespace {

const FileOps& Real() { return SystemFileOps(); }

bool Fails(const char* call) { return detail::PlannedToFail(call); }
int Planned() { return detail::PlannedError(); }

int OpenInput(const char* path, bool pipes_too, Handle* h, FileFacts* facts) {
    return Fails("open_input") ? Planned() : Real().open_input(path, pipes_too, h, facts);
}
int StandardStream(int which, Handle* h, FileFacts* facts) {
    return Fails("standard_stream") ? Planned() : Real().standard_stream(which, h, facts);
}
int Read(Handle h, void* buf, std::size_t len, std::size_t* got, bool first_of_pipe) {
    return Fails("read") ? Planned() : Real().read(h, buf, len, got, first_of_pipe);
}
int Identify(const char* path, FileFacts* facts) {
    return Fails("identify") ? Planned() : Real().identify(path, facts);
}
int OpenTarget(const char* path, SaveTarget* t) {
    return Fails("open_target") ? Planned() : Real().open_target(path, t);
}
// Letting go of the target is the end of every save, failed or not: not counted.
void CloseTarget(SaveTarget* t) { Real().close_target(t); }
int CreateTemp(const SaveTarget& t, const char* name, Handle* file, Handle* lock) {
    return Fails("create_temp") ? Planned() : Real().create_temp(t, name, file, lock);
}
int NameTemp(const SaveTarget& t, Handle file, const char* name) {
    return Fails("name_temp") ? Planned() : Real().name_temp(t, file, name);
}
int KeepOwner(Handle file, const FileFacts& old) {
    return Fails("keep_owner") ? Planned() : Real().keep_owner(file, old);
}
int Write(Handle h, const void* buf, std::size_t len, std::size_t* done) {
    return Fails("write") ? Planned() : Real().write(h, buf, len, done);
}
int Flush(Handle h) { return Fails("flush") ? Planned() : Real().flush(h); }
int Close(Handle h) {
    const bool fail = Fails("close");
    const int code = Real().close(h);  // gone, as after a real failing close
    return fail ? Planned() : code;
}
int Replace(const SaveTarget& t, const char* temp) { return Fails("replace") ? Planned() : Real().replace(t, temp); }
int SyncFolder(const SaveTarget& t) { return Fails("sync_folder") ? Planned() : Real().sync_folder(t); }
int Claim(const SaveTarget& t, const char* name, Handle* h, FileFacts* facts) {
    return Fails("claim") ? Planned() : Real().claim(t, name, h, facts);
}
// Removing a temporary file is the clean-up after a failure; it is left out
// of the count so that a persistent fault still shows whether it happens.
int Remove(const SaveTarget& t, const char* name, Handle claimed) { return Real().remove(t, name, claimed); }

// A listing that fails leaves every name to be claimed in turn; so does
// one that is not made, which is how these verbs answer, so that the faults
// of every claim are tried too (the real listing is held to the names a
// folder has in the file layer's own tests).
int ListNames(const SaveTarget&, const char*, std::vector<std::string>*) {
    return Fails("list_names") ? Planned() : kUnsupported;
}

const FileOps kFaulty{OpenInput,  StandardStream, Read,      Identify, OpenTarget, CloseTarget,
                      CreateTemp, NameTemp,       KeepOwner, Write,    Flush,      Close,
                      Replace,    SyncFolder,     Claim,     Remove,   ListNames};

}  // namespace

const FileOps& FaultyFileOps(const FaultPlan& plan) {
    detail::StartPlan(plan);
    return kFaulty;
}

}  // namespace quorvel::test
