# The Debian package (bash scripts/package): the installed tree under /usr, with the libraries
# found by dpkg-shlibdeps and the programs and data the engine runs at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pictavo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pictavo developers")
set(CPACK_PACKAGE_CONTACT "Pictavo developers <dev@pictavo.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch converter for PDFs and pictures")
# The summary is the synopsis line; this is the text under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pictavo turns the pages of PDFs into JPG, PNG or BMP pictures, pictures into
PDFs, makes PDFs smaller through Ghostscript, and converts and compresses
pictures in about eighty formats. Files come from the window, from the file
manager's menu (Nautilus, Nemo, Caja, Thunar, Dolphin) or from pictavo-cli,
which runs the same conversions without a window and reports each file as a
line of JSON.")

# The install rules name the installed paths (the menus call /usr/bin/pictavo-shell), so the
# package is staged with DESTDIR under the real prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://pictavo.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Run, not linked: Ghostscript compresses PDFs as a child process, the image-to-PDF script needs
# Debian's python3 with img2pdf and Pillow, poppler needs its CJK data, ImageMagick its extra
# coders, the window its Qt platform plugin and its Chinese font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "ghostscript, poppler-data, python3, python3-img2pdf, python3-pil, libmagickcore-6.q16-6-extra, qt6-qpa-plugins, fonts-noto-cjk")
# The desktop's own file dialogs: through the portal, or GTK's where the desktop is GNOME-like;
# without either Qt draws its own.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-xdgdesktopportal-platformtheme, qt6-gtk-platformtheme")
# The menus of Nautilus, Thunar and Caja need these; Nemo and Dolphin read theirs as they are.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-nautilus, thunarx-python, caja-actions")

include(CPack)
