// The Terminal's Font property: a font object whose changes, also through a reference an application
// keeps, go straight to the control that owns it.
#pragma once
#include "platform/automation/dispatch_engine.h"
#include "platform/display/cell_font.h"

// The font object's dispatch interface. The order of these members fixes its vtable, and Info
// returns the member table in terminal_font.cpp.
struct ITerminalFont : IDispatch {
    static constexpr IID kIid{0x8C1B7E55, 0x2F64, 0x4D0A, {0x9E, 0x3B, 0x61, 0xA4, 0x0C, 0x7D, 0x52, 0xE8}};
    static const qs::automation::InterfaceInfo &Info();
    virtual HRESULT get_Name(BSTR *value) = 0;
    virtual HRESULT put_Name(BSTR value) = 0;
    virtual HRESULT get_Size(FLOAT *value) = 0;
    virtual HRESULT put_Size(FLOAT value) = 0;
    virtual HRESULT get_Bold(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_Bold(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Italic(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_Italic(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Underline(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_Underline(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Strikethrough(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_Strikethrough(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Weight(LONG *value) = 0;
    virtual HRESULT put_Weight(LONG value) = 0;
    virtual HRESULT get_Charset(LONG *value) = 0;
    virtual HRESULT put_Charset(LONG value) = 0;
};

namespace qs::term {

// Receives the font object's changes.
class FontOwner {
  public:
    // Must return the same live request on every call: while attached, TerminalFont reads and
    // writes through it each time and keeps no copy.
    virtual display::FontRequest &FontSettings() = 0;
    // Called after a setter has already stored its new value in the request.
    virtual void FontChanged() = 0;

  protected:
    // Protected and non-virtual: the font object only calls through a FontOwner pointer and can
    // never delete its owner through it.
    ~FontOwner() = default;
};

inline constexpr LONG kOemCharset = 255;  // the character set of a new control's font

class TerminalFont final : public automation::Object<TerminalFont, automation::DispatchImpl<ITerminalFont>> {
  public:
    using Interfaces = automation::InterfaceList<ITerminalFont, IDispatch>;
    // The owner must stay alive until Detach is called.
    explicit TerminalFont(FontOwner *owner) : owner_(owner) {}
    // The owner is going away: the object keeps its values for whoever still holds it.
    void Detach()
    {
        // Call at most once, while owner_ is still set. The copy reads through the owner, so it
        // has to come before owner_ is cleared.
        own_ = owner_->FontSettings();
        owner_ = nullptr;
    }

    HRESULT get_Name(BSTR *value) override;
    HRESULT put_Name(BSTR value) override;
    HRESULT get_Size(FLOAT *value) override;
    HRESULT put_Size(FLOAT value) override;
    HRESULT get_Bold(VARIANT_BOOL *value) override;
    HRESULT put_Bold(VARIANT_BOOL value) override;
    HRESULT get_Italic(VARIANT_BOOL *value) override;
    HRESULT put_Italic(VARIANT_BOOL value) override;
    HRESULT get_Underline(VARIANT_BOOL *value) override;
    HRESULT put_Underline(VARIANT_BOOL value) override;
    HRESULT get_Strikethrough(VARIANT_BOOL *value) override;
    HRESULT put_Strikethrough(VARIANT_BOOL value) override;
    HRESULT get_Weight(LONG *value) override;
    HRESULT put_Weight(LONG value) override;
    HRESULT get_Charset(LONG *value) override;
    HRESULT put_Charset(LONG value) override;

  private:
    // While attached, every read and write goes to the owner's request; once detached, they go to
    // own_, which Detach filled.
    display::FontRequest &Settings() { return owner_ ? owner_->FontSettings() : own_; }
    // After Detach there is no one to notify, so a change only updates own_.
    HRESULT Changed()
    {
        if (owner_)
            owner_->FontChanged();
        return S_OK;
    }
    FontOwner *owner_;
    display::FontRequest own_;
    // Held in the object only. No setter for these, nor for charset_, calls Changed, so the owner
    // never sees them.
    bool underline_ = false, strikethrough_ = false;
    LONG charset_ = kOemCharset;
};

}  // namespace qs::term
