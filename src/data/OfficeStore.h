#pragma once

#include <QString>

class TDataCon;

// The offices, as every screen that picks one by name looks them up.
namespace OfficeStore {

// The office whose name is `name` (surrounding blanks ignored, letter case ignored, compared
// literally); empty when none.
QString idByName(TDataCon& data, const QString& name);

// The name of office `office`; empty when there is none.
QString nameById(TDataCon& data, const QString& office);

} // namespace OfficeStore
