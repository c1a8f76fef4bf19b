// The reference pages of the controls, in Markdown, written from the type information of a live control
// (its member tables): one page per control and the index that lists them.
#pragma once
#include <string>
#include <vector>

#include "platform/automation/dispatch.h"

namespace quill {

struct ControlPage {
    std::string name;         // the class: "TimeClient"
    std::string progId;       // "Quillstream.TimeClient.6"
    std::string description;  // "Quillstream Time Protocol Control 6.0"
    std::string text;         // the page
};

// The page of `control`: identity, properties (type, access), methods (arguments, optional ones in
// brackets), events, the enumerations its type library publishes and the errors of its error
// enumeration with their messages.
HRESULT WriteControlPage(IDispatch *control, const std::string &progId, ControlPage *page);
// The index: every page's class, ProgID and description, linked to NAME.md.
std::string WriteIndexPage(const std::vector<ControlPage> &pages);

}  // namespace quill
