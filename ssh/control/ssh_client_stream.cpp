// The SSH control's byte stream: reading (Read, Peek, ReadLine, Search), writing (Write, WriteLine,
// SendKey) and the control codes, each a call of the SSH library with the control's error path.
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "core/control/read_buffer.h"
#include "core/control/search_output.h"
#include "core/error/last_error.h"
#include "platform/automation/bstr.h"
#include "core/control/outgoing_bytes.h"
#include "ssh/control/ssh_client.h"

namespace qs::ssh {
namespace {

// Break sends this code through Control, so a break gets the same argument handling, library call
// and error reporting as any other control code.
constexpr int kBreakCode = 1;

// Clears whatever the result held before, which releases a string or other owned value it carried,
// and sets only the type tag; the caller must then fill the member that matches that type.
void SetResult(VARIANT *result, VARTYPE type)
{
    VariantClear(result);
    result->vt = type;
}

}  // namespace

// Any negative library count becomes -1 in the result and is reported as a method error; zero and
// positive counts pass through with S_OK. For example, a count of -5 stores -1 and returns
// ReportMethodError's HRESULT.
HRESULT SshClient::CountResult(int count, VARIANT *result)
{
    SetResult(result, VT_I4);
    result->lVal = count < 0 ? -1 : count;
    return count < 0 ? ReportMethodError() : S_OK;
}

// The result holds the flag even on failure, so a script sees false together with the reported
// error.
HRESULT SshClient::FlagResult(bool ok, VARIANT *result)
{
    SetResult(result, VT_BOOL);
    result->boolVal = ok ? VARIANT_TRUE : VARIANT_FALSE;
    return ok ? S_OK : ReportMethodError();
}

// The data-buffer convention over one library read; a bad buffer or length is only the call's result,
// a read that failed also gives -1 (and no OnError when it only found the session emptied).
HRESULT SshClient::ReadWith(ReadCall read, VARIANT *buffer, const VARIANT &length, VARIANT *result)
{
    LONG count = 0;
    const HRESULT hr = control::ReadIntoBuffer(
        buffer, length, [this, read](char *bytes, int size) { return read(handle_, bytes, size); },
        [this] { return ReportReadError(); }, &count);
    // A bad buffer or length leaves hr failed and count at 0, so the result variant stays
    // untouched. A failed library read sets count negative, so the -1 is stored even though hr is
    // a failure.
    if (SUCCEEDED(hr) || count < 0) {
        SetResult(result, VT_I4);
        result->lVal = count;
    }
    return hr;
}

HRESULT SshClient::Read(VARIANT *buffer, const VARIANT &length, VARIANT *result)
{
    AutoInitialize();
    return ReadWith(&SshRead, buffer, length, result);
}

HRESULT SshClient::Peek(VARIANT *buffer, const VARIANT &length, VARIANT *result)
{
    // Uses the same buffer convention as Read, with SshPeek in place of SshRead.
    return ReadWith(&SshPeek, buffer, length, result);
}

HRESULT SshClient::ReadLine(VARIANT *buffer, const VARIANT &lengthArgument, VARIANT *result)
{
    LONG length = 0;
    // A missing length falls back to kDefaultLineLength. The range check below rejects zero,
    // negative values and anything above kMaxLineLength before any memory is allocated.
    if (HRESULT hr = LongArgument(lengthArgument, kDefaultLineLength, &length); FAILED(hr))
        return hr;
    if (buffer == nullptr || length <= 0 || length > kMaxLineLength)
        return E_INVALIDARG;
    // Deref follows a by-reference variant, so the check sees what the caller's variable holds.
    // Only a string or an empty variable may be overwritten with the line.
    const VARIANT &held = automation::Deref(*buffer);
    if (held.vt != VT_BSTR && held.vt != VT_EMPTY)
        return E_INVALIDARG;
    // The buffer gets length + 1 bytes, and size passes that capacity to the library. The library
    // overwrites size with the number of bytes it actually returned, and that number is the length
    // of the text stored below.
    std::unique_ptr<char[]> line(new (std::nothrow) char[static_cast<std::size_t>(length) + 1]);
    if (!line)
        return E_OUTOFMEMORY;
    int size = length + 1;
    const bool read = SshReadLine(handle_, line.get(), &size) != 0;
    // A time-out still hands out the part of the line that came.
    if (read || size > 0) {
        const automation::Variant text(std::string_view(line.get(), static_cast<std::size_t>(size)));
        if (HRESULT hr = automation::StoreThrough(buffer, text); FAILED(hr))
            return hr;
    }
    return FlagResult(read, result);
}

HRESULT SshClient::Search(const VARIANT &textArgument, VARIANT *buffer, const VARIANT &length, const VARIANT &,
                          VARIANT *found)
{
    std::string text;
    if (HRESULT hr = TextArgument(textArgument, {}, &text); FAILED(hr))
        return hr;
    control::SearchOutput output;
    // PlanSearch decides from the buffer and length whether output is wanted. When output.buffer
    // is null, the library gets no block pointer and the matched text is not collected.
    if (HRESULT hr = control::PlanSearch(buffer, length, kMaxSearchOutput, &output); FAILED(hr))
        return hr;
    HGLOBAL block = nullptr;
    DWORD count = 0;
    const bool matched =
        SshSearch(handle_, text.c_str(), output.buffer != nullptr ? &block : nullptr, &count, 0) != 0;
    // StoreSearch runs between the search and FlagResult. The search's error code is saved here
    // and put back afterwards, so the error reported is the search's own.
    const ErrorCode error = GetErrorCode();
    if (HRESULT hr = control::StoreSearch(output, block, count); FAILED(hr))
        return hr;
    SetErrorCode(error);
    return FlagResult(matched, found);
}

HRESULT SshClient::Write(const VARIANT &buffer, const VARIANT &length, VARIANT *result)
{
    std::string bytes;
    if (HRESULT hr = control::BytesToWrite(buffer, length, &bytes); FAILED(hr))
        return hr;
    // SshWrite takes an int length, so a longer byte string is refused as an invalid argument
    // instead of being cut short by the cast.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return E_INVALIDARG;
    return CountResult(SshWrite(handle_, bytes.data(), static_cast<int>(bytes.size())), result);
}

HRESULT SshClient::WriteLine(const VARIANT &buffer, VARIANT *result)
{
    std::string text;
    if (HRESULT hr = TextArgument(buffer, {}, &text); FAILED(hr))
        return hr;
    int written = 0;
    const bool ok = SshWriteLine(handle_, text.c_str(), &written) != 0;
    // A failed write is reported as -1 whatever written holds, so CountResult raises the method
    // error.
    return CountResult(ok ? written : -1, result);
}

HRESULT SshClient::SendKey(const VARIANT &key, VARIANT *sent)
{
    std::string bytes;
    if (HRESULT hr = control::KeyBytes(key, kMaxKeyText, &bytes); FAILED(hr))
        return hr;
    // A key that yields no bytes returns false without an error and without calling the library.
    if (bytes.empty()) {
        SetResult(sent, VT_BOOL);
        sent->boolVal = VARIANT_FALSE;
        return S_OK;
    }
    // Success only means at least one byte was written, so a partial write still counts as sent.
    return FlagResult(SshWrite(handle_, bytes.data(), static_cast<int>(bytes.size())) > 0, sent);
}

HRESULT SshClient::Control(const VARIANT &codeArgument, VARIANT *error)
{
    LONG code = 0;
    if (HRESULT hr = LongArgument(codeArgument, 0, &code); FAILED(hr))
        return hr;
    // The error result is set to 0 up front, so a successful control leaves 0 there; on failure,
    // FailMethod receives the same variant.
    SetErrorResult(error, 0);
    if (SshControl(handle_, code) != 0)
        return FailMethod(error);
    return S_OK;
}

HRESULT SshClient::Break(VARIANT *error)
{
    // The constant is wrapped in a variant so that it passes through LongArgument exactly like a
    // code supplied by a script.
    const automation::Variant code(kBreakCode);
    return Control(code, error);
}

}  // namespace qs::ssh
