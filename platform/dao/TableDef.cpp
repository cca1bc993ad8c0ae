#include "platform/dao/TableDef.h"

#include "platform/dao/DaoError.h"

namespace dao {

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

void TableDef::appendField(Field field)
{
    if (field.name.empty())
        throw DaoError(err::InvalidArgument, "A field needs a name.");
    if (findField(field.name))
        throw DaoError(err::InvalidArgument, "Field '" + field.name + "' is defined more than once.");
    m_fields.push_back(std::move(field));
}

void TableDef::appendIndex(Index index)
{
    if (index.name.empty())
        throw DaoError(err::InvalidArgument, "An index needs a name.");
    if (findIndex(index.name))
        throw DaoError(err::IndexExists, "Index '" + index.name + "' already exists.");
    if (index.primary)
        index.unique = true;
    m_indexes.push_back(std::move(index));
}

const Field* TableDef::findField(std::string_view name) const
{
    for (const Field& f : m_fields)
        if (sameName(f.name, name))
            return &f;
    return nullptr;
}

const Index* TableDef::findIndex(std::string_view name) const
{
    for (const Index& i : m_indexes)
        if (sameName(i.name, name))
            return &i;
    return nullptr;
}

const Index* TableDef::primaryIndex() const
{
    for (const Index& i : m_indexes)
        if (i.primary)
            return &i;
    return nullptr;
}

} // namespace dao
