# Installs Fenk as a desktop program: the program in bin/, its desktop entry
# fenk.desktop (the name the launcher's progress and the login entry use) in
# share/applications/ and its icon in the hicolor theme. The desktop entry is written
# at install time, since it names the program by the prefix chosen then
# (`cmake --install DIR --prefix PREFIX`; scripts/start uses ~/.local).

install(TARGETS fenk RUNTIME DESTINATION bin)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/fenk.svg DESTINATION share/icons/hicolor/scalable/apps)
install(CODE [[
  set(fenk_program "${CMAKE_INSTALL_PREFIX}/bin/fenk")
  # Exec quoting of the desktop entry rules: inside double quotes `"`, backquote, `$`
  # and `\` take a backslash and `%` is doubled; then the value's own escapes double
  # every backslash.
  set(fenk_exec "${fenk_program}")
  string(REPLACE "\\" "\\\\" fenk_exec "${fenk_exec}")
  string(REPLACE "\"" "\\\"" fenk_exec "${fenk_exec}")
  string(REPLACE "`" "\\`" fenk_exec "${fenk_exec}")
  string(REPLACE "$" "\\$" fenk_exec "${fenk_exec}")
  string(REPLACE "%" "%%" fenk_exec "${fenk_exec}")
  string(REPLACE "\\" "\\\\" fenk_exec "${fenk_exec}")
  set(fenk_entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/fenk.desktop")
  file(WRITE "${fenk_entry}" "[Desktop Entry]
Type=Application
Name=Fenk
GenericName=File transfer
Comment=Copy files and folders with progress, checks and receipts
Exec=\"${fenk_exec}\" %F
Icon=fenk
Terminal=false
Categories=Utility;FileTools;
StartupNotify=false
")
  message(STATUS "Installing: ${fenk_entry}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${fenk_entry}")
]])
