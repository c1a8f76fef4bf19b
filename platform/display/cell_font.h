// A fixed-pitch font for a grid of cells. The face is looked up through fontconfig; a face that is not
// fixed-pitch, or not installed, is replaced by the nearest fixed-pitch one, since cells must line up.
#pragma once
#include <memory>
#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace qs::display {

inline constexpr std::size_t kMaxFaceName = 64;  // bytes of a face name
inline constexpr double kMinPoints = 1;
inline constexpr double kMaxPoints = 72;

// What a font request may name: a face of 1 to kMaxFaceName bytes, a size of kMinPoints to kMaxPoints.
inline bool ValidFace(const std::string &face) { return !face.empty() && face.size() <= kMaxFaceName; }
inline bool ValidPoints(double points) { return points >= kMinPoints && points <= kMaxPoints; }

struct FontRequest {
    std::string face = "Courier New";
    double points = 9;
    bool bold = false;
    bool italic = false;
};

class CellFont {
  public:
    // Null when no fixed-pitch font is installed at all.
    static std::unique_ptr<CellFont> Open(const FontRequest &request);
    ~CellFont();

    const std::string &Family() const { return family_; }  // the face actually used
    int CellWidth() const { return width_; }
    int CellHeight() const { return height_; }
    int Ascent() const { return ascent_; }
    int LetterSpacing() const { return letterSpacing_; }  // Pango units added after each glyph
    PangoFontDescription *Description(bool bold) const { return bold ? bold_ : normal_; }

  private:
    CellFont() = default;
    std::string family_;
    PangoFontDescription *normal_ = nullptr;
    PangoFontDescription *bold_ = nullptr;
    int width_ = 0, height_ = 0, ascent_ = 0, letterSpacing_ = 0;
};

// The fixed-pitch family fontconfig picks for a face name (the face itself when it is fixed-pitch).
std::string FixedPitchFamily(const std::string &face);

}  // namespace qs::display
