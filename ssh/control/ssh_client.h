// SshClient: the secure shell control. Connect shows the server's host key (OnHostKey), logs in with the
// PrivateKey file and then the password, and starts a shell on a terminal (or the Command); the session is then a byte stream worked with Read, ReadLine, Search, Write and the
// control codes, blocking or through events. Execute runs one command start to finish. The session
// frame gives the rest; what differs here is that every session operation goes through the SSH library
// (its sessions own their socket), and the security information read once the login is done.
#pragma once
#include <string>

#include "core/control/session_frame.h"
#include "core/control/shared_interfaces.h"
#include "core/security/security_records.h"
#include "ssh/session/ssh_library.h"
#include "ssh/session/ssh_session.h"

// The dual interface: the members of a session control and its own (ssh_client_members.cpp numbers
// them). The plain settings (Columns, Command, Password, ...) are stored properties, reached through
// dispatch.
struct ISshClient : ISessionControl {
    static constexpr IID kIid{0xAAEF0BA6, 0x24C0, 0x4437, {0xA2, 0xA1, 0x0A, 0x37, 0xA8, 0xED, 0x72, 0x5B}};
    static const qs::automation::InterfaceInfo &Info();

    virtual HRESULT get_CipherStrength(LONG *value) = 0;
    virtual HRESULT get_ExitCode(LONG *value) = 0;
    virtual HRESULT get_Fingerprint(BSTR *value) = 0;
    virtual HRESULT get_HashStrength(LONG *value) = 0;
    virtual HRESULT get_IsWritable(VARIANT_BOOL *value) = 0;
    virtual HRESULT get_Protocol(LONG *value) = 0;
    virtual HRESULT put_Protocol(LONG value) = 0;
    virtual HRESULT get_Secure(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_Secure(VARIANT_BOOL value) = 0;
    virtual HRESULT get_SecureCipher(LONG *value) = 0;
    virtual HRESULT get_SecureHash(LONG *value) = 0;
    virtual HRESULT get_SecureKeyExchange(LONG *value) = 0;

    virtual HRESULT Break(VARIANT *error) = 0;
    virtual HRESULT Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userName,
                            const VARIANT &password, const VARIANT &timeout, const VARIANT &options,
                            VARIANT *error) = 0;
    virtual HRESULT Control(const VARIANT &code, VARIANT *error) = 0;
    virtual HRESULT Execute(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userName,
                            const VARIANT &password, const VARIANT &command, const VARIANT &timeout,
                            const VARIANT &options, VARIANT *output) = 0;
    virtual HRESULT Peek(VARIANT *buffer, const VARIANT &length, VARIANT *result) = 0;
    virtual HRESULT ReadLine(VARIANT *buffer, const VARIANT &length, VARIANT *result) = 0;
    virtual HRESULT Search(const VARIANT &text, VARIANT *buffer, const VARIANT &length, const VARIANT &reserved,
                           VARIANT *found) = 0;
    virtual HRESULT SendKey(const VARIANT &key, VARIANT *sent) = 0;
    virtual HRESULT Write(const VARIANT &buffer, const VARIANT &length, VARIANT *result) = 0;
    virtual HRESULT WriteLine(const VARIANT &buffer, VARIANT *result) = 0;

    // Added after publication, so it comes last.
    virtual HRESULT get_HostKeyFingerprint(BSTR *value) = 0;
};

// The events, for C++ sinks; dispatch sinks see the same members as _ISshClientEvents.
struct ISshClientEvents : ISessionControlEvents {
    static constexpr IID kIid{0xF8C37672, 0xD0C0, 0x4403, {0xBF, 0xBD, 0xA2, 0xE5, 0x88, 0x68, 0x2E, 0xEB}};
    static const qs::automation::InterfaceInfo &Info();

    virtual HRESULT OnWrite() = 0;
    // After the key exchange, before anything of the user's is sent: the server's key type and SHA256
    // fingerprint; setting Accept false ends the connection (qsErrorHostKeyRefused).
    virtual HRESULT OnHostKey(BSTR keyType, BSTR fingerprint, VARIANT *accept) = 0;
};

namespace qs::ssh {

inline constexpr IID kSshClientEventsIid{
    0x1C298629, 0xA9A0, 0x4DC8, {0xB2, 0xBB, 0x78, 0x13, 0xF9, 0x5E, 0x01, 0x92}};
inline constexpr CLSID kSshClientClsid{0x7F36364C, 0xDA4C, 0x4B5D, {0x9B, 0x0A, 0xDE, 0xDF, 0x27, 0xE6, 0xA7, 0x0F}};
inline constexpr GUID kSshClientLibId{0x5D0E3A51, 0x8B7C, 0x4F0A, {0x9E, 0x61, 0x3C, 0x2B, 0x14, 0xD9, 0x6A, 0x87}};

extern const automation::ClassInfo kSshClientClass;
extern const automation::TypeLibInfo kSshClientLib;

inline constexpr LONG kSshDefaultTimeout = 60;  // seconds; the published sshTimeout is 20
inline constexpr LONG kDefaultColumns = 80;
inline constexpr LONG kDefaultRows = 24;
inline constexpr char kDefaultTerminal[] = "ansi";
// ReadLine's Length when none is given, and the most it accepts.
inline constexpr LONG kDefaultLineLength = 1024;
inline constexpr LONG kMaxLineLength = 1024 * 1024;
// SendKey: the longest text it sends.
inline constexpr std::size_t kMaxKeyText = 128;
inline constexpr DISPID kOnHostKey = 8;

class SshClient : public automation::Object<SshClient, control::SessionFrame<SshClient, ISshClient, ISshClientEvents>> {
  public:
    static constexpr control::ControlProfile kProfile =
        control::SessionControlProfile(&kSshClientClass, kSshDefaultTimeout);
    static constexpr control::SessionEventIds kSessionEvents{
        .onConnect = control::kOnConnect,
        .onDisconnect = control::kOnDisconnect,
        .onRead = control::kOnRead,
        .onWrite = control::kOnWrite,
        .connectedAtDesignTime = true,
    };
    static SessionLibrary &ProtocolLibrary() { return TheSshLibrary(); }

    ~SshClient() override;

    // Session members that go through the SSH library (ssh_client_session.cpp).
    HRESULT put_Blocking(VARIANT_BOOL value) override;
    HRESULT get_Connected(VARIANT_BOOL *value) override;
    HRESULT get_IsReadable(VARIANT_BOOL *value) override;
    HRESULT get_IsWritable(VARIANT_BOOL *value) override;
    HRESULT put_Timeout(LONG value) override;
    HRESULT get_ExitCode(LONG *value) override;
    HRESULT Disconnect(VARIANT *error) override;
    HRESULT Reset() override;
    HRESULT Uninitialize() override;

    // What the connection negotiated (ssh_client_security.cpp).
    HRESULT get_CipherStrength(LONG *value) override;
    HRESULT get_Fingerprint(BSTR *value) override;
    HRESULT get_HostKeyFingerprint(BSTR *value) override;
    HRESULT get_HashStrength(LONG *value) override;
    HRESULT get_Protocol(LONG *value) override;
    HRESULT put_Protocol(LONG value) override;
    HRESULT get_Secure(VARIANT_BOOL *value) override;
    HRESULT put_Secure(VARIANT_BOOL value) override;
    HRESULT get_SecureCipher(LONG *value) override;
    HRESULT get_SecureHash(LONG *value) override;
    HRESULT get_SecureKeyExchange(LONG *value) override;

    // Connect and Execute (ssh_client_connect.cpp).
    HRESULT Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userName,
                    const VARIANT &password, const VARIANT &timeout, const VARIANT &options, VARIANT *error) override;
    HRESULT Execute(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userName,
                    const VARIANT &password, const VARIANT &command, const VARIANT &timeout, const VARIANT &options,
                    VARIANT *output) override;

    // The byte stream (ssh_client_stream.cpp).
    HRESULT Break(VARIANT *error) override;
    HRESULT Control(const VARIANT &code, VARIANT *error) override;
    HRESULT Peek(VARIANT *buffer, const VARIANT &length, VARIANT *result) override;
    HRESULT Read(VARIANT *buffer, const VARIANT &length, VARIANT *result) override;
    HRESULT ReadLine(VARIANT *buffer, const VARIANT &length, VARIANT *result) override;
    HRESULT Search(const VARIANT &text, VARIANT *buffer, const VARIANT &length, const VARIANT &reserved,
                   VARIANT *found) override;
    HRESULT SendKey(const VARIANT &key, VARIANT *sent) override;
    HRESULT Write(const VARIANT &buffer, const VARIANT &length, VARIANT *result) override;
    HRESULT WriteLine(const VARIANT &buffer, VARIANT *result) override;

    // What the session frame calls: ending the session (keeping the exit code), and the step after OnConnect.
    void EndSession() { CloseSshSession(true); }
    void OnSessionConnected() {}

    // Stored properties.
    LONG columns = kDefaultColumns;
    std::string command;
    std::string forwardHost;
    LONG forwardPort = 0;
    bool keepAlive = false;
    LONG options = 0;
    std::string password;
    std::string privateKey;
    // Host-key trust (members added after the control's table was published).
    std::string expectedFingerprint;
    std::string knownHostsFile;
    bool strictHostKeyChecking = false;
    std::string proxyHost;
    std::string proxyPassword;
    LONG proxyPort = 0;
    LONG proxyType = 0;
    std::string proxyUser;
    LONG rows = kDefaultRows;
    std::string terminal = kDefaultTerminal;
    std::string userName;

  protected:
    void ResetOwnState() override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    // Releases an open session; `keepExitCode`: ExitCode takes the session's before it goes.
    void CloseSshSession(bool keepExitCode);
    // Reads the security information of the open session; false when the library refuses.
    bool ReadSecurityInfo();
    using ReadCall = int (*)(ClientHandle handle, char *buffer, int size);
    HRESULT ReadWith(ReadCall read, VARIANT *buffer, const VARIANT &length, VARIANT *result);
    // The result of a byte-count method: the count, or -1 with the error reported.
    HRESULT CountResult(int count, VARIANT *result);
    // A bool result, with the error reported when `ok` is false and the thread has an error.
    HRESULT FlagResult(bool ok, VARIANT *result);
    // PrivateKey names the key file; the password is its passphrase. OnHostKey decides on the server's key.
    SshSecurityOptions MakeSecurityOptions();
    static int VerifyHostKey(void *context, const char *type, const char *fingerprint, int accepted);

    LONG exitCode_ = 0;
    LONG protocol_ = kProtocolDefaultSsh;
    bool secured_ = false;  // info_ holds the open session's information
    SecurityInfo info_{};
    std::string fingerprint_;
    std::string hostKeyFingerprint_;  // "SHA256:...", of the key the last connection's server showed
};

}  // namespace qs::ssh
