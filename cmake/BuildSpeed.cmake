# What makes a build from a fresh clone quick on a small machine: ccache when it is
# installed, a faster linker when the compiler takes one, and precompiled headers for
# Qt and GoogleTest. None of it changes what is compiled, only how fast.

# ccache: a second build of the same sources (another clone, a cleaned folder) costs
# little. Its sloppiness settings let it cache compilations that use a precompiled header.
find_program(WIRLEX_CCACHE ccache)
if(WIRLEX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${WIRLEX_CCACHE})
endif()

# The linker: mold, else lld; GNU ld spends most of a test program's link in its
# debug information. WIRLEX_LINKER=default keeps the compiler's own choice.
set(WIRLEX_LINKER "auto" CACHE STRING "Linker: auto (mold, else lld), mold, lld or default")
if(NOT WIRLEX_LINKER STREQUAL "default")
  include(CheckLinkerFlag)
  if(WIRLEX_LINKER STREQUAL "auto")
    set(wirlex_linkers mold lld)
  else()
    set(wirlex_linkers ${WIRLEX_LINKER})
  endif()
  foreach(linker ${wirlex_linkers})
    check_linker_flag(CXX "-fuse-ld=${linker}" WIRLEX_HAS_LD_${linker})
    if(WIRLEX_HAS_LD_${linker})
      add_link_options(-fuse-ld=${linker})
      break()
    endif()
  endforeach()
endif()

# The fuzzing build compiles one library with flags of its own, which a shared
# precompiled header could not follow.
if(WIRLEX_FUZZ)
  set(wirlex_pch_default OFF)
else()
  set(wirlex_pch_default ON)
endif()
option(WIRLEX_PCH "Precompile the Qt and GoogleTest headers" ${wirlex_pch_default})

# The headers most sources of each kind include; each list is compiled once per target
# that names it (or once for several targets, see wirlex_precompile).
set(WIRLEX_PCH_STD <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <deque>
    <functional> <map> <memory> <mutex> <optional> <string> <thread> <vector>)
set(WIRLEX_PCH_CORE ${WIRLEX_PCH_STD} <QByteArray> <QCoreApplication> <QDir> <QFile>
    <QFileInfo> <QObject> <QString> <QStringList> <QTemporaryDir> <QTimer> <QVariant>)
set(WIRLEX_PCH_WIDGETS ${WIRLEX_PCH_CORE} <QAction> <QApplication> <QCheckBox> <QComboBox>
    <QDialog> <QFont> <QFontMetrics> <QGroupBox> <QHBoxLayout> <QHeaderView> <QKeyEvent>
    <QLabel> <QLineEdit> <QMenu> <QMouseEvent> <QPainter> <QPlainTextEdit> <QPushButton>
    <QRadioButton> <QSpinBox> <QStyle> <QTableWidget> <QTextBlock> <QTextCursor>
    <QTextDocument> <QToolButton> <QVBoxLayout> <QWidget>)
set(WIRLEX_PCH_GTEST <gtest/gtest.h>)

# wirlex_precompile(<target> <headers>...) precompiles the headers for the target.
# wirlex_precompile(<target> REUSE <donor>) uses the donor's precompiled headers. GCC
# takes them only where every macro the donor defined is defined alike (it warns and
# skips them otherwise: -Winvalid-pch, an error in the test builds), so the target
# gets the donor's own definitions too; the options must match already. Clang refuses
# any difference in macros, so with clang the target compiles without them.
function(wirlex_precompile target)
  if(NOT WIRLEX_PCH OR NOT TARGET ${target})
    return()
  endif()
  if(ARGV1 STREQUAL "REUSE")
    if(TARGET ${ARGV2} AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_precompile_headers(${target} REUSE_FROM ${ARGV2})
      target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${ARGV2},COMPILE_DEFINITIONS>)
    endif()
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# Unity builds (CMAKE_UNITY_BUILD=ON, as the make test sanitizer steps configure): a few
# sources compiled as one, so each precompiled header (a few hundred megabytes) is
# loaded once per batch instead of once per source. GCC then takes a source's anonymous
# types for a header's and warns that a class "uses the anonymous namespace"; in a batch
# that warning is wrong.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()
