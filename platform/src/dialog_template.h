/*
 * Dialog templates read from resource-script text (.rc), the first stage of
 * the dialog manager.
 *
 * The reader takes what a resource compiler takes for a dialog written with
 * generic CONTROL statements:
 *
 *   #include "ids.h"                      headers among the registered scripts
 *   #define NAME value                    object-like macros; #ifdef/#ifndef/#else/#endif
 *   LANGUAGE 9, 2
 *   <name> DIALOGEX x, y, cx, cy          (or DIALOG); name: number or identifier
 *   STYLE <expr>   EXSTYLE <expr>   CAPTION "text"
 *   FONT points, "face"[, weight, italic, charset]
 *   BEGIN                                 (or {)
 *     CONTROL "text", id, "class", style, x, y, cx, cy[, exstyle[, helpid]]
 *   END                                   (or })
 *
 * Expressions are numbers (decimal, 0x hex, optional L/U suffix), macros,
 * parentheses, unary -, ~, and binary |, +, -; `NOT x` inside an expression
 * clears the bits of x. A CONTROL's style starts from WS_CHILD | WS_VISIBLE,
 * as a resource compiler's does. Strings are 8-bit text; "" stands for one
 * quote. Anything else (menus, string tables, the short control statements
 * such as PUSHBUTTON) is reported as an error rather than guessed at.
 */
#ifndef TARNO_PLATFORM_DIALOG_TEMPLATE_H
#define TARNO_PLATFORM_DIALOG_TEMPLATE_H

#include "win32_types.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct DialogItemTemplate {
    std::string text;
    int id = 0;
    std::string className;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
};

struct DialogTemplate {
    // The resource's name: a number, or (nameIsNumber false) an identifier.
    bool nameIsNumber = true;
    int number = 0;
    std::string name;
    WORD language = 0;    // MAKELANGID of the LANGUAGE in force
    bool extended = true; // DIALOGEX rather than DIALOG
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    std::string caption;
    bool hasFont = false;
    int pointSize = 0;
    std::string typeface;
    int weight = 0;
    bool italic = false;
    int charset = 0;
    std::vector<DialogItemTemplate> items;
};

// Gives the text of an included file by the name the #include uses.
using IncludeLookup = std::function<std::optional<std::string>(const std::string &name)>;

struct ResourceScript {
    std::vector<DialogTemplate> dialogs;
    std::string error; // empty when the script was read completely
};

// Reads every dialog of a resource script. On an error the dialogs read up
// to that point are kept and `error` says where and what ("tester.rc:12: ...").
ResourceScript ReadResourceScript(const std::string &fileName, const std::string &text, const IncludeLookup &includes);

#endif
