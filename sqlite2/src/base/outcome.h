// What an engine step gives: a result code and, when the step failed with
// one, the text the caller is shown. The one result type above the page
// cache (the layers below answer with the bare code, Rc).
#pragma once
#include <string>

#include "format.h"

namespace sq2 {

struct Outcome {
    Rc rc = kOk;
    bool hasText = false;
    std::string text;

    static Outcome Ok() { return {}; }
    static Outcome Fail(Rc rc, std::string text) { return {rc, true, std::move(text)}; }
    // A failure the caller is given no text for (the schema loader failed
    // without a message).
    static Outcome FailWithoutText(Rc rc) { return {rc, false, {}}; }
    // The statement's row sink asked it to stop.
    static Outcome Stopped() { return {kAbort, false, {}}; }
};

} // namespace sq2
