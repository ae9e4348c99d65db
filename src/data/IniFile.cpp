#include "data/IniFile.h"

#include <SimpleIni.h>

#include <QFile>
#include <stdexcept>

namespace IniFile {

namespace {

// UTF-8 file, keys kept in file order, no multi-line values.
std::unique_ptr<CSimpleIniA> load(const QString& path, bool mustExist) {
    auto ini = std::make_unique<CSimpleIniA>(true, false, false);
    const QByteArray name = QFile::encodeName(path);
    const SI_Error rc = ini->LoadFile(name.constData());
    if (rc < 0 && (mustExist || QFile::exists(path)))
        throw std::runtime_error("Cannot read the configuration file " + path.toStdString());
    return ini;
}

} // namespace

QString readString(const QString& path, const QString& section, const QString& key) {
    auto ini = std::make_unique<CSimpleIniA>(true, false, false);
    if (ini->LoadFile(QFile::encodeName(path).constData()) < 0)
        return {};
    const char* v = ini->GetValue(section.toUtf8().constData(), key.toUtf8().constData(), "");
    return QString::fromUtf8(v);
}

int readInteger(const QString& path, const QString& section, const QString& key, int defaultValue) {
    const QString text = readString(path, section, key).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : -1;
}

void writeString(const QString& path, const QString& section, const QString& key,
                 const QString& value) {
    auto ini = load(path, false);
    ini->SetValue(section.toUtf8().constData(), key.toUtf8().constData(),
                  value.toUtf8().constData());
    if (ini->SaveFile(QFile::encodeName(path).constData(), false) < 0)
        throw std::runtime_error("Cannot write to the configuration file " + path.toStdString());
}

void writeInteger(const QString& path, const QString& section, const QString& key, int value) {
    writeString(path, section, key, QString::number(value));
}

} // namespace IniFile
