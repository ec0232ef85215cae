// A gate at the engine's sqlite_open, for the dialogs' tests that need a
// run under way: while an OpenGate exists, every sqlite_open waits at the
// gate until it is opened. A test program links with
// "LINKER:--wrap=sqlite_open" so that the program's calls come here; the
// gate's lock and signal live to the end of the process, as a run may still
// wait at the gate while the process ends.
#ifndef TARNO_TESTING_OPEN_GATE_H
#define TARNO_TESTING_OPEN_GATE_H

class OpenGate {
public:
    OpenGate() { SetClosed(true); }
    ~OpenGate() { Open(); }
    OpenGate(const OpenGate &) = delete;
    OpenGate &operator=(const OpenGate &) = delete;
    void Open() { SetClosed(false); }
    // A run waits at the gate.
    static bool Holding();

private:
    static void SetClosed(bool closed);
};

#endif
