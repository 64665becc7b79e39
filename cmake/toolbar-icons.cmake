# The toolbar's button bitmaps, made at build time from the Tango icon theme's 16 x 16 images
# (public domain, Debian's tango-icon-theme) on the toolbar engine's magenta mask colour. A
# button whose meaning the set has no image for is drawn by src/windows/res/make_appres.py.
#
# Each row: bitmap name, base image, then either nothing, "overlay IMAGE CORNER" (a small
# image in a corner: southwest, southeast, northeast) or "pair" (the base twice, offset).
set(TANGO_DIR /usr/share/icons/Tango/16x16)
set(TOOLBAR_ICONS
    "bmpGoBack|actions/go-previous"
    "bmpGoFore|actions/go-next"
    "bmpNew|actions/document-new"
    "bmpOpen|actions/document-open"
    "bmpSave|actions/document-save"
    "bmpSaveAs|actions/document-save-as"
    "bmpSaveAll|actions/document-save|pair"
    "bmpPrint|actions/document-print"
    "bmpCut|actions/edit-cut"
    "bmpCopy|actions/edit-copy"
    "bmpPaste|actions/edit-paste"
    "bmpUndo|actions/edit-undo"
    "bmpRedo|actions/edit-redo"
    "bmpSearch|actions/edit-find"
    "bmpFindPrev|actions/edit-find|overlay|actions/go-up|southeast"
    "bmpFindNext|actions/edit-find|overlay|actions/go-down|southeast"
    "bmpFindFile|places/folder-saved-search"
    "bmpReplace|actions/edit-find-replace"
    "bmpSearchWeb|apps/internet-web-browser"
    "bmpPrevLink|actions/go-first"
    "bmpNextLink|actions/go-last"
    "bmpGoto|actions/format-indent-more"
    "bmpBookmark|actions/bookmark-new"
    "bmpJump|actions/go-jump"
    "bmpSymInfo|status/dialog-information"
    "bmpBrowse|actions/format-justify-fill|overlay|actions/edit-find|southeast"
    "bmpJumpToCaller|actions/mail-reply-sender"
    "bmpRef|emblems/emblem-symbolic-link"
    "bmpSdkHelp|mimetypes/text-html|overlay|apps/help-browser|southeast"
    "bmpHelp|apps/help-browser"
    "bmpShowPW|apps/system-file-manager"
    "bmpShowCNW|apps/accessories-text-editor"
    "bmpShowRW|places/network-workgroup"
    "bmpViewTemplate|mimetypes/x-office-document-template"
    "bmpShowCLW|actions/edit-paste|overlay|actions/format-justify-fill|southeast"
    "bmpShowSR|actions/system-search"
    "bmpShowWL|apps/preferences-system-windows"
    "bmpFtpBrowse|places/folder-remote"
    "bmpAerial|mimetypes/image-x-generic"
    "bmpDiffDir|places/folder|pair"
    "bmpDiffFile|mimetypes/text-x-generic|pair"
    "bmpScsCheckOut|mimetypes/text-x-generic|overlay|actions/go-down|southeast"
    "bmpScsCheckIn|mimetypes/text-x-generic|overlay|actions/go-up|southeast"
    "bmpScsUndoCheckOut|mimetypes/text-x-generic|overlay|actions/edit-undo|southeast"
    "bmpScsGetAll|places/folder|overlay|actions/view-refresh|southeast"
    "bmpScsGetFile|mimetypes/text-x-generic|overlay|actions/view-refresh|southeast"
    "bmpBuildAll|emblems/emblem-system"
    "bmpBuildClean|actions/edit-clear"
    "bmpCompileFile|mimetypes/text-x-script"
    "bmpRunProject|actions/media-playback-start"
    "bmpOtlExpAll|actions/list-add"
    "bmpOtlCollAll|actions/list-remove"
    "bmpLoadLayout|apps/preferences-system-windows|overlay|actions/document-open|southeast"
    "bmpSaveLayout|apps/preferences-system-windows|overlay|actions/document-save|southeast"
)

find_program(IMAGEMAGICK_CONVERT NAMES convert REQUIRED)
if(NOT EXISTS ${TANGO_DIR}/actions/document-open.png)
    message(FATAL_ERROR "The toolbar's icons need Debian's tango-icon-theme: run scripts/install-deps.sh")
endif()
set(TOOLBAR_ICON_OUTPUTS "")
foreach(row ${TOOLBAR_ICONS})
    string(REPLACE "|" ";" f "${row}")
    list(GET f 0 name)
    list(GET f 1 base)
    list(LENGTH f n)
    set(src ${TANGO_DIR}/${base}.png)
    set(deps ${src})
    if(n EQUAL 2)
        set(compose ${src})
    elseif(n EQUAL 3)
        # Two of the base, the back one up left.
        set(compose -size 16x16 xc:none "(" ${src} -resize 12x12 ")" -geometry +0+0 -composite
                    "(" ${src} -resize 12x12 ")" -geometry +4+4 -composite)
    else()
        list(GET f 3 over)
        list(GET f 4 corner)
        set(osrc ${TANGO_DIR}/${over}.png)
        list(APPEND deps ${osrc})
        set(compose ${src} "(" ${osrc} -resize 9x9 ")" -gravity ${corner} -composite +gravity)
    endif()
    set(out ${APPRES_DIR}/${name}.bmp)
    # Half-transparent edges are laid on the button face; what is mostly clear becomes the mask.
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${APPRES_DIR}
        COMMAND ${IMAGEMAGICK_CONVERT} ${compose}
                "(" +clone -background "#F0F0F0" -alpha remove -alpha off ")"
                "(" -clone 0 -alpha extract -threshold 50% ")"
                -delete 0 -alpha off -compose CopyOpacity -composite
                -compose Over -background "#FF00FF" -alpha remove -alpha off
                -type TrueColor BMP3:${out}
        DEPENDS ${deps} VERBATIM)
    list(APPEND TOOLBAR_ICON_OUTPUTS ${out})
endforeach()
