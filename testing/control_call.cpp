/*
 * Turns one control message into a single space-separated line of the item, a message name and the
 * two parameters, each number in decimal.
 */
#include "control_call.h"

#include <commctrl.h>

std::string DescribeControlCall(int item, UINT message, WPARAM wParam, LPARAM lParam) {
    std::string name;
    switch (message) {
    case LB_RESETCONTENT: name = "LB_RESETCONTENT"; break;
    case PBM_SETRANGE: name = "PBM_SETRANGE"; break;
    case PBM_SETRANGE32: name = "PBM_SETRANGE32"; break;
    case PBM_SETPOS: name = "PBM_SETPOS"; break;
    // Any other message is named by its decimal number, e.g. message 1025 gives "MSG1025".
    default: name = "MSG" + std::to_string(message); break;
    }
    std::string text = std::to_string(item) + " " + name + " " + std::to_string(wParam);
    // PBM_SETRANGE carries its minimum in the low word and its maximum in the high word, so lParam
    // 0x30000 prints as "0 3".
    if (message == PBM_SETRANGE) text += " " + std::to_string(LOWORD(lParam)) + " " + std::to_string(HIWORD(lParam));
    else text += " " + std::to_string(lParam);
    return text;
}
