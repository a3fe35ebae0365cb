// SPDX-License-Identifier: MIT
// The planned failures of fault_injection.hpp over the Windows calls: the
// failing call returns its failure value and leaves plan.error (a system
// error code such as ERROR_DISK_FULL) in GetLastError.
#include <windows.h>

#include "fault_injection.hpp"

namespace quorvel::test {
namespace {

bool Fails(const char* call) {
    if (!detail::PlannedToFail(call)) return false;
    ::SetLastError(static_cast<DWORD>(detail::PlannedError()));
    return true;
}

const FileOps& Real() { return PosixFileOps(); }

void* CreateFile(const wchar_t* path, unsigned long access, unsigned long share, unsigned long disposition,
                 unsigned long flags) {
    return Fails("create_file") ? INVALID_HANDLE_VALUE : Real().create_file(path, access, share, disposition, flags);
}
int ReadFile(void* h, void* buf, unsigned long count, unsigned long* done) {
    if (Fails("read_file")) {
        *done = 0;
        return 0;
    }
    return Real().read_file(h, buf, count, done);
}
int WriteFile(void* h, const void* buf, unsigned long count, unsigned long* done) {
    if (Fails("write_file")) {
        *done = 0;
        return 0;
    }
    return Real().write_file(h, buf, count, done);
}
int Flush(void* h) { return Fails("flush_file_buffers") ? 0 : Real().flush_file_buffers(h); }
int Close(void* h) {
    // A failed close has still released the handle.
    const bool fail = Fails("close_handle");
    const int ok = Real().close_handle(h);
    if (fail) ::SetLastError(static_cast<DWORD>(detail::PlannedError()));
    return fail ? 0 : ok;
}
int Move(const wchar_t* from, const wchar_t* to, unsigned long flags) {
    return Fails("move_file_ex") ? 0 : Real().move_file_ex(from, to, flags);
}
// Removing a temporary file is the clean-up after a failure: not counted.
int Delete(const wchar_t* path) { return Real().delete_file(path); }
unsigned long Attributes(const wchar_t* path) {
    return Fails("get_file_attributes") ? INVALID_FILE_ATTRIBUTES : Real().get_file_attributes(path);
}
int Information(void* h, FileInfo* info) { return Fails("file_information") ? 0 : Real().file_information(h, info); }
unsigned long Type(void* h) { return Fails("file_type") ? FILE_TYPE_UNKNOWN : Real().file_type(h); }

const FileOps kFaulty{CreateFile, ReadFile, WriteFile, Flush, Close, Move, Delete, Attributes, Information, Type};

}  // namespace

const FileOps& FaultyFileOps(const FaultPlan& plan) {
    detail::StartPlan(plan);
    return kFaulty;
}

}  // namespace quorvel::test
