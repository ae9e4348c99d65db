# Precompiled headers. Every unit of the program includes Qt's headers, and every test GoogleTest's
# as well; parsed once per kind instead of once per unit, they take about a third of the build.
#
# One target of each kind precompiles (the donor); the others reuse its header. GCC takes a
# precompiled header only where every macro defined on the donor's command line is defined alike
# on the unit's, so each donor is the target whose definitions every user of it has: vd_data
# (Qt Core), vd_appearance (Qt Widgets: every library above it links it), vd_testsupport (every
# test program links it). A unit the header does not fit is compiled from the text as before
# (GCC warns with -Winvalid-pch).

set(VESTREL_PCH_core
    <QByteArray> <QList> <QObject> <QString> <QStringList> <QVariant>
    <algorithm> <functional> <map> <memory> <optional> <stdexcept> <string> <vector>)
set(VESTREL_PCH_widgets
    ${VESTREL_PCH_core}
    <QApplication> <QComboBox> <QCoreApplication> <QDate> <QDialog> <QDir> <QEvent> <QFile>
    <QFrame> <QGridLayout> <QHBoxLayout> <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit>
    <QLocale> <QPainter> <QPointer> <QPushButton> <QScreen> <QTableView> <QTimer> <QToolButton>
    <QVBoxLayout> <QWidget>)
set(VESTREL_PCH_tests
    ${VESTREL_PCH_widgets}
    <gtest/gtest.h> <gmock/gmock.h> <QTest> <QTemporaryDir> <libpq-fe.h> <thread>)

set(VESTREL_PCH_DONOR_core vd_data)
set(VESTREL_PCH_DONOR_widgets vd_appearance)
set(VESTREL_PCH_DONOR_tests vd_testsupport)

# vestrel_precompiled_headers(<kind> [OWN] <target>...): the targets use the precompiled header
# of `kind` (core, widgets or tests), made by its donor; with OWN each target makes its own.
function(vestrel_precompiled_headers kind)
  if(NOT VESTREL_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN" "" "")
  set(donor ${VESTREL_PCH_DONOR_${kind}})
  foreach(target ${arg_UNPARSED_ARGUMENTS})
    if(arg_OWN OR target STREQUAL donor)
      target_precompile_headers(${target} PRIVATE ${VESTREL_PCH_${kind}})
    else()
      target_precompile_headers(${target} REUSE_FROM ${donor})
    endif()
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endforeach()
endfunction()
