// The gopher session record and the receive every operation shares (library-internal).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/line/line_reader.h"
#include "core/session/session_library.h"
#include "gopher/lib/gopher_item.h"
#include "gopher/lib/gopher_library.h"
#include "gopher/lib/text_end.h"

namespace qs {

struct GopherSession : ClientSession {
    std::int32_t itemType = kGopherItemFile;
    bool requested = false;     // the one request of this connection went out
    bool endOfData = false;     // the server closed the connection
    bool transferring = false;  // GopherGetItem or GopherStoreItem runs
    // Received octets not yet delivered.
    std::array<std::uint8_t, kGopherReceiveBytes> received{};
    std::size_t receivedPosition = 0;
    std::size_t receivedCount = 0;
    // Text: the terminator watch and the octets it released that did not fit the caller's buffer.
    GopherTextEnd textEnd;
    std::array<std::uint8_t, GopherTextEnd::kMaxOut> pending{};
    int pendingPosition = 0;
    int pendingCount = 0;
    bool textFinished = false;
    // Listing: the line reader, the items read so far and the cursor.
    bool menuMode = false;
    LineReader lines{LineEnd::CrLfOrLf, kGopherLineBytes};
    std::vector<GopherItem> items;
    std::size_t cursor = 0;
    std::size_t lineCount = 0;
    bool listingEnded = false;
    // Transfer figures.
    DWORD startTick = 0;
    std::uint32_t copied = 0;

    std::size_t Buffered() const { return receivedCount - receivedPosition; }
};

class GopherSessions : public SessionLibraryOf<GopherSession> {
  public:
    using SessionLibraryOf<GopherSession>::SessionLibraryOf;

  protected:
    void HandleNotification(ClientSession &session, std::uint32_t bits, ErrorCode error) override;
};

GopherSessions &GopherTable();

// Fills the receive buffer when it is empty (waiting as the session's mode and time-out say): 1 with
// octets buffered, 0 when the server has closed, -1 with the error stored. `*session` is the session
// looked up again after the wait.
int FillReceived(ClientHandle handle, GopherSession **session);
// GopherRead's work once the session is found: up to `size` octets of the answer, 0 at its end, or -1.
int ReadAnswer(ClientHandle handle, GopherSession *session, std::uint8_t *out, int size);
// Feeds the buffered octets of a listing to its line reader, adding the items: false with the listing's
// error stored.
bool ParseBufferedLines(GopherSession &session);
// The listing's last line when the server closed without ending it.
void FinishListing(GopherSession &session);

}  // namespace qs
