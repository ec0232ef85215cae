// tarno-make-sample DIR: makes a sample TARNO installation to try the tester on.
//
//   DIR/tarno-sample.txt          marks the folder as made by this program
//   DIR/_database/stock.db        sound
//   DIR/_database/customers.db    sound (names with Latin-1 bytes)
//   DIR/_database/orders.db       sound (multi-level trees, automatic index)
//   DIR/_database/invoices.db     damaged: index entries missing, a page never used
//   DIR/_database/readme.db       a text file, not a database
//   DIR/_database/notes.txt       not matched by *.db
//
// The output is the same, byte for byte, on every run. A folder that is not
// empty is only written into when it carries the marker of an earlier run;
// nothing is ever deleted.
#include "sqlite2_writer.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace sqlite2w;

namespace {

// MadeByUs compares the whole marker file with kMarkerText byte for byte, so any change to this
// text stops folders from earlier runs from being recognized.
const char kMarkerName[] = "tarno-sample.txt";
const char kMarkerText[] =
    "This folder is a sample TARNO installation made by tarno-make-sample.\r\n"
    "Running tarno-make-sample on it again rewrites the files it made.\r\n";

// Small deterministic generator, so every run makes the same bytes.
struct Rng {
    // The whole generator state; the seed given at construction fixes every later value.
    std::uint64_t s;
    std::uint32_t Next() {
        // The state advances in wrapping 64-bit arithmetic and the result is its top 31 bits, so
        // Next is always below 2^31.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(s >> 33);
    }
    // The remainder of Next, in the range 0 to n-1; Below(12) + 1 gives a month from 1 to 12.
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
};

// Whole units and two-digit cents: 12345 gives "123.45" and 5 gives "0.05".
std::string Money(std::uint32_t cents) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%02u", cents / 100, cents % 100);
    return buf;
}

std::string Date(Rng &r) {
    char buf[16];
    // Days stop at 28, so every month and day drawn form a real date in that year.
    std::snprintf(buf, sizeof buf, "2023-%02u-%02u", r.Below(12) + 1, r.Below(28) + 1);
    return buf;
}

// Twelve goods by seven sizes give the 84 stock items, with ids 1 to 84.
const char *const kGoods[] = {"bolt",   "nut",    "washer",  "screw", "hinge", "bracket",
                              "spring", "gasket", "bearing", "clamp", "rivet", "pin"};
const char *const kSizes[] = {"M3", "M4", "M5", "M6", "M8", "M10", "M12"};
// The names carry single Latin-1 bytes written as escapes, not UTF-8 sequences.
const char *const kCities[] = {"Bremen",        "K\xF6ln", "M\xFCnchen", "Hamburg",
                               "D\xFCsseldorf", "Linz",    "Graz",       "Z\xFCrich"};
const char *const kFirst[] = {"Anna", "J\xFCrgen", "Petra", "Ren\xE9", "Sabine", "Thomas", "Ute", "Gr\xE9goire"};
const char *const kLast[] = {"M\xFCller", "Schmidt", "Wei\xDF", "Bauer", "Hofmann", "Kr\xE4mer", "Lang", "Fuchs"};

Image MakeStock() {
    Database db;
    db.CreateTable({"items",
                    {{"id", "INTEGER", true},
                     {"sku", "VARCHAR(16)", false, true},
                     {"name", "TEXT"},
                     {"qty", "INTEGER"},
                     {"price", "REAL"}}});
    db.CreateIndex({"items_name", "items", {"name"}});
    Rng r{11};
    int id = 0;
    for (const char *g : kGoods)
        for (const char *s : kSizes) {
            ++id;
            // The letter comes from id mod 26, followed by 1000 + id: id 1 gives "B1001" and id 26
            // gives "A1026", so SKU order differs from id order.
            std::string sku = std::string(1, static_cast<char>('A' + id % 26)) + std::to_string(1000 + id);
            // Quantity runs from 0 to 499; the price, 5 to 2004 cents, is stored as text such as
            // "12.34" although the column is declared REAL.
            db.Insert("items", {id, sku, std::string(g) + " " + s, static_cast<int>(r.Below(500)),
                                Value::Text(Money(5 + r.Below(2000)))});
        }
    db.CreateTable({"locations", {{"code", "TEXT", true}, {"shelf", "INTEGER"}, {"remark", "TEXT"}}});
    for (int i = 0; i < 30; ++i)
        db.Insert("locations", {"L" + std::to_string(100 + i), i % 7, i % 4 ? Value() : Value("near the door")});
    return db.Build();
}

Image MakeCustomers() {
    Database db;
    db.CreateTable({"customers",
                    {{"id", "INTEGER", true},
                     {"name", "TEXT"},
                     {"city", "TEXT"},
                     {"email", "TEXT", false, true},
                     {"since", "DATE"}}});
    db.CreateIndex({"customers_city", "customers", {"city"}});
    db.CreateIndex({"customers_name_city", "customers", {"name", "city"}});
    Rng r{23};
    for (int i = 1; i <= 150; ++i) {
        std::string name = std::string(kFirst[r.Below(8)]) + " " + kLast[r.Below(8)];
        std::string email = "customer" + std::to_string(i) + "@example.com";
        // Email is numbered by i, so all 150 addresses differ; names and cities come from the
        // eight-entry tables, so those repeat.
        db.Insert("customers", {i, name, kCities[r.Below(8)], email, Value::Text(Date(r))});
    }
    return db.Build();
}

Image MakeOrders() {
    Database db;
    db.CreateTable({"orders",
                    {{"id", "INTEGER", true},
                     {"customer_id", "INTEGER"},
                     {"ordered", "DATE"},
                     {"total", "NUMERIC"},
                     {"remark", "TEXT"}}});
    db.CreateIndex({"orders_customer", "orders", {"customer_id"}});
    db.CreateIndex({"orders_date", "orders", {"ordered", "id"}});
    db.CreateTable({"order_lines",
                    {{"order_id", "INTEGER"}, {"line", "INTEGER"}, {"sku", "VARCHAR(16)"}, {"qty", "INTEGER"}},
                    {{TableConstraint::kPrimaryKey, {"order_id", "line"}}}});
    Rng r{37};
    for (int o = 1; o <= 400; ++o) {
        // Each order gets 1 to 4 lines; its total is the sum of quantity (1 to 20) times a unit
        // price of 5 to 304 cents.
        int lines = 1 + static_cast<int>(r.Below(4));
        std::uint32_t total = 0;
        for (int l = 1; l <= lines; ++l) {
            std::uint32_t q = 1 + r.Below(20);
            total += q * (5 + r.Below(300));
            // Lines are inserted before the order that owns them, and each (order_id, line) pair
            // occurs once, matching the composite key.
            db.Insert("order_lines", {o, l, "A" + std::to_string(1000 + r.Below(84)), static_cast<int>(q)});
        }
        // About one order in five gets the long remark; the rest have an empty Value.
        Value remark = r.Below(5) == 0 ? Value("deliver to the back entrance, ring twice; invoice by post") : Value();
        db.Insert("orders",
                  {o, static_cast<int>(1 + r.Below(150)), Value::Text(Date(r)), Value::Text(Money(total)), remark});
    }
    return db.Build();
}

// Findings: a page nobody uses, two rows missing from an index (and so a
// wrong count for it).
Image MakeInvoices() {
    Database db;
    db.CreateTable({"invoices",
                    {{"id", "INTEGER", true},
                     {"order_id", "INTEGER"},
                     {"amount", "NUMERIC"},
                     {"paid", "DATE"},
                     {"note", "TEXT"}}});
    db.CreateIndex({"invoices_order", "invoices", {"order_id"}});
    Rng r{41};
    // Paid is empty for rows where Below(3) is 0, and Date draws from the generator only for rows
    // that get a date, so every later draw depends on this choice.
    for (int i = 1; i <= 120; ++i)
        db.Insert("invoices", {i, static_cast<int>(1 + r.Below(400)), Value::Text(Money(100 + r.Below(90000))),
                               r.Below(3) ? Value::Text(Date(r)) : Value(), "invoice " + std::to_string(i)});
    // Deletes rows 10, 20, ..., 120 and leaves 108. The omitted index entries 7 and 64 are not
    // among the deleted rows, so both rows still exist in the table.
    for (int i = 10; i <= 120; i += 10) db.DeleteRow("invoices", i);
    db.OmitIndexEntry("invoices_order", 7);
    db.OmitIndexEntry("invoices_order", 64);
    Image img = db.Build();
    // The page is appended after Build, so nothing in the built file refers to it.
    img.AppendPage();
    return img;
}

void WriteText(const fs::path &p, const std::string &text) {
    // trunc replaces a file from an earlier run; a failed open or write only shows in the stream
    // state, which is checked after writing.
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f) throw std::runtime_error("cannot write " + p.string());
}

// A missing or unreadable marker, or any difference in its bytes, means the folder was not made by
// this program.
bool MadeByUs(const fs::path &dir) {
    std::ifstream f(dir / kMarkerName, std::ios::binary);
    if (!f) return false;
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return s == kMarkerText;
}

} // namespace

const char kUsage[] =
    "usage: tarno-make-sample DIR\n"
    "Makes a sample installation in DIR (new, empty, or made by this program before).\n";

int main(int argc, char **argv) {
    // Help is given only when the flag is the single argument.
    const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // "--" before a DIR that starts with '-'; any other option is refused.
    const int at = argc == 3 && std::strcmp(argv[1], "--") == 0 ? 2 : 1;
    // Exactly one folder must follow: "-x" alone is refused as an option, while "-- -x" names a
    // folder called -x.
    if (argc != at + 1 || (at == 1 && argv[1][0] == '-')) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        const fs::path dir(argv[at]);
        std::error_code ec;
        if (fs::exists(dir, ec)) {
            if (!fs::is_directory(dir, ec)) {
                std::fprintf(stderr, "tarno-make-sample: %s is not a directory\n", argv[at]);
                return 1;
            }
            // A folder that exists and is not empty is written into only when its marker matches
            // exactly.
            if (!fs::is_empty(dir, ec) && !MadeByUs(dir)) {
                std::fprintf(stderr, "tarno-make-sample: %s is not empty and was not made by tarno-make-sample\n",
                             argv[at]);
                return 1;
            }
        }
        const fs::path db = dir / "_database";
        // Also creates DIR itself when it does not exist yet.
        fs::create_directories(db);
        // The marker goes first, so a run that fails after this point still leaves a folder that a
        // rerun accepts.
        WriteText(dir / kMarkerName, kMarkerText);
        // Each Save truncates and rewrites its file, so a rerun replaces earlier databases with
        // identical bytes.
        MakeStock().Save((db / "stock.db").string());
        MakeCustomers().Save((db / "customers.db").string());
        MakeOrders().Save((db / "orders.db").string());
        MakeInvoices().Save((db / "invoices.db").string());
        WriteText(db / "readme.db",
                  "TARNO sample installation\r\n"
                  "=========================\r\n"
                  "The .db files in this folder are the sample databases. This file only\r\n"
                  "carries the .db extension; it is plain text, not a database.\r\n");
        WriteText(db / "notes.txt",
                  "Notes\r\n"
                  "invoices.db has damage on purpose: two rows are missing from its index\r\n"
                  "invoices_order and one page of the file is never used.\r\n");
        std::printf("sample installation written to %s\n", dir.string().c_str());
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tarno-make-sample: %s\n", e.what());
        // Exit code 2 is shared with usage errors; refused folders give 1.
        return 2;
    }
}
