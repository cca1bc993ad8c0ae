// Bodies that build while the layer is written; replaced by the real units.
#include "platform/dao/Database.h"
#include "platform/dao/JetSql.h"

namespace dao {
namespace {
[[noreturn]] void todo()
{
    throw DaoError(err::SqliteOther, "not implemented yet");
}
} // namespace
namespace detail {
class RecordsetImpl
{
};
class DatabaseImpl
{
};
} // namespace detail

bool Recordset::isOpen() const
{
    return false;
}
RecordsetType Recordset::type() const
{
    todo();
}
std::string Recordset::tableName() const
{
    todo();
}
bool Recordset::updatable() const
{
    todo();
}
void Recordset::setIndex(std::string_view)
{
    todo();
}
std::string Recordset::index() const
{
    todo();
}
void Recordset::seek(std::string_view, const std::vector<Value>&)
{
    todo();
}
bool Recordset::noMatch() const
{
    todo();
}
void Recordset::moveFirst()
{
    todo();
}
void Recordset::moveLast()
{
    todo();
}
void Recordset::moveNext()
{
    todo();
}
void Recordset::movePrevious()
{
    todo();
}
bool Recordset::eof() const
{
    todo();
}
bool Recordset::bof() const
{
    todo();
}
long Recordset::recordCount() const
{
    todo();
}
std::vector<std::string> Recordset::fieldNames() const
{
    todo();
}
Value Recordset::field(std::string_view) const
{
    todo();
}
Value Recordset::field(int) const
{
    todo();
}
void Recordset::addNew()
{
    todo();
}
void Recordset::edit()
{
    todo();
}
void Recordset::setField(std::string_view, const Value&)
{
    todo();
}
void Recordset::update()
{
    todo();
}
void Recordset::cancelUpdate()
{
    todo();
}
void Recordset::deleteRow()
{
    todo();
}
EditMode Recordset::editMode() const
{
    todo();
}
Bookmark Recordset::bookmark() const
{
    todo();
}
void Recordset::setBookmark(Bookmark)
{
    todo();
}
Bookmark Recordset::lastModified() const
{
    todo();
}
Value Recordset::lastAutoNumber() const
{
    todo();
}
void Recordset::close() {}

bool Database::isOpen() const
{
    return false;
}
std::string Database::name() const
{
    todo();
}
bool Database::readOnly() const
{
    todo();
}
bool Database::creationPending() const
{
    todo();
}
void Database::finishCreation()
{
    todo();
}
std::vector<TableDef> Database::tableDefs() const
{
    todo();
}
TableDef Database::tableDef(std::string_view) const
{
    todo();
}
bool Database::hasTable(std::string_view) const
{
    todo();
}
void Database::appendTableDef(const TableDef&)
{
    todo();
}
void Database::deleteTable(std::string_view)
{
    todo();
}
Recordset Database::openRecordset(std::string_view, RecordsetType, const std::vector<Value>&)
{
    todo();
}
void Database::execute(std::string_view, const std::vector<Value>&)
{
    todo();
}
long Database::recordsAffected() const
{
    todo();
}
void Database::onClose(std::function<void()>)
{
    todo();
}
void Database::close()
{
    todo();
}

struct Workspace::State
{
};
Workspace& Workspace::defaultWorkspace()
{
    static Workspace ws;
    return ws;
}
Workspace::Workspace() : m_state(std::make_unique<State>()) {}
Workspace::~Workspace() = default;
Database Workspace::createDatabase(const std::string&, std::string_view)
{
    todo();
}
Database Workspace::openDatabase(const std::string&, bool, bool)
{
    todo();
}
void Workspace::beginTrans()
{
    todo();
}
void Workspace::commitTrans()
{
    todo();
}
void Workspace::rollback()
{
    todo();
}
int Workspace::transactionLevel() const
{
    return 0;
}

JetStatement translateJetSql(std::string_view, const std::vector<Value>&)
{
    todo();
}
std::string quoteIdentifier(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}
} // namespace dao
