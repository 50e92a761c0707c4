# Screen texts are looked up by their key in the six text tables: no file
# under src/features or src/ui hands an English sentence straight to a label,
# a button, a field's hint or tool tip, a dialog or a snack bar. Run by CTest
# (test "screen_texts_are_looked_up"); it fails naming each file and line.
# What it sees: a capitalised word of letters in a string literal written
# directly as the text of one of those calls.
set(broken "")
foreach(dir ${TEXT_DIRS})
  file(GLOB_RECURSE sources "${dir}/*.cpp" "${dir}/*.h")
  foreach(source ${sources})
    file(STRINGS "${source}" lines REGEX
         "(setText|setPlaceholderText|setToolTip|setWindowTitle|setHelperText|setCaption|new QLabel|new QPushButton|addItem|roleLabel|showText|makeTextButton|addConfirmAction|addCancelAction|new AppFormDialog|showSnackBar\\([^,]+,)[ (]*QStringLiteral\\(\"[A-Z][a-z]")
    foreach(line ${lines})
      file(RELATIVE_PATH shown "${dir}/.." "${source}")
      string(STRIP "${line}" line)
      string(APPEND broken "  ${shown}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "These screen texts are written in English in the code; add a key to the six tables "
                      "(scripts/i18n-add.py) and look it up:\n${broken}")
endif()
