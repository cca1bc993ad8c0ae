#pragma once
// Everything the link-test program keeps once per process: its values (ProgramValues.h), its own
// settings, the open test's settings, the run's lists, counters and elapsed time, the state bound to
// the database connection, and the one-time notice about unreadable stored passwords. Tests begin from
// ResetProgramState(), so that one test never sees what the one before it left, and a value added
// later is reset everywhere by adding it here.
//
//   linktest::ResetProgramState();
//   linktest::program().dataFolder = scratch;
//   linktest::FinishSetUp();

namespace linktest {

// Puts all of the above back as a fresh start has it, before FinishSetUp. An open test database is
// closed first. The installed prompter, counter display and test hooks stay: their owners put them
// back.
void ResetProgramState();

} // namespace linktest
