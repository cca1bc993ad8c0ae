#include "linktest/testdb/ProgramState.h"

#include "linktest/testdb/ConnectionCaches.h"
#include "linktest/testdb/ProgramSettings.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/RunLists.h"
#include "linktest/testdb/SealedSecrets.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"

namespace linktest {

void ResetProgramState()
{
    if (database().isOpen())
        CloseDataBase();
    program() = ProgramValues{};
    programSettings() = ProgramSettings{};
    testSettings() = TestSettings{};
    runLists() = RunLists{};
    runCounters() = RunCounters{};
    elapsedTime() = ElapsedTime{};
    clearConnectionCaches();
    ResetSecretNotice();
}

} // namespace linktest
