#pragma once
// The one place where the window code calls the test database routines of start-up and shut-down,
// so the main window does not depend on how the database layer spells them.
namespace linktest::ui {

// Program-wide set-up of the database layer, once at start-up. False after its own message: the
// program then ends.
bool finishSetUp();
// Opens the test database at program().databasePath; false after the layer's own message.
bool openDataBase();
// Closes the test database; false after the layer's own message.
bool closeDataBase();

} // namespace linktest::ui
