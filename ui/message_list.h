// Every message of the table in id order: its name (kMsg<name> in messages.h)
// and its built-in English text (messages.cpp). Both are made from this one
// list, so an id and its name cannot drift apart. The ids are the language
// files' numbers: a new message goes at the end, none ever moves.
// Included with KX_MESSAGE(name, text) defined; no include guard.

// 0-9
KX_MESSAGE(NetConfig, "Net Config")  // 0
KX_MESSAGE(InitDelay, "Init Delay")  // 1
KX_MESSAGE(Timeout, "TIMEOUT")  // 2
KX_MESSAGE(Halted, "Halted")  // 3
KX_MESSAGE(LeftCaps, "LEFT")  // 4
KX_MESSAGE(RightCaps, "RIGHT")  // 5
KX_MESSAGE(PushAnyButtonOrDPad, "PUSH ANY BUTTON or D-PAD")  // 6
KX_MESSAGE(LoadingHdlInfoModule, "Loading HDL Info Module...")  // 7
KX_MESSAGE(LoadingHddModules, "Loading HDD Modules...")  // 8
KX_MESSAGE(LoadingNetFSAndFtpServerModules, "Loading NetFS and FTP Server Modules...")  // 9
// 10-19
KX_MESSAGE(Valid, "Valid")  // 10
KX_MESSAGE(Bogus, "Bogus")  // 11
KX_MESSAGE(CnfPath, "CNF Path")  // 12
KX_MESSAGE(IsNotFound, "is Not Found")  // 13
KX_MESSAGE(Misc, "MISC")  // 14
KX_MESSAGE(PS2Disc, "PS2Disc")  // 15
KX_MESSAGE(FileBrowser, "FileBrowser")  // 16
KX_MESSAGE(PS2Browser, "PS2Browser")  // 17
KX_MESSAGE(PS2Net, "PS2Net")  // 18
KX_MESSAGE(PS2PowerOff, "PS2PowerOff")  // 19
// 20-29
KX_MESSAGE(HddManager, "HddManager")  // 20
KX_MESSAGE(TextEditor, "TextEditor")  // 21
KX_MESSAGE(JpgViewerCommand, "JpgViewer")  // 22
KX_MESSAGE(Configure, "Configure")  // 23
KX_MESSAGE(LoadCnfMinus, "Load CNF--")  // 24
KX_MESSAGE(LoadCnfPlus, "Load CNF++")  // 25
KX_MESSAGE(SetCnfPath, "Set CNF_Path")  // 26
KX_MESSAGE(LoadCnf, "Load CNF")  // 27
KX_MESSAGE(ShowFont, "ShowFont")  // 28
KX_MESSAGE(ReadingSystemCnf, "Reading SYSTEM.CNF...")  // 29
// 30-39
KX_MESSAGE(Failed, "Failed")  // 30
KX_MESSAGE(PoweringOffConsole, "Powering Off Console...")  // 31
KX_MESSAGE(NoDisc, "No Disc")  // 32
KX_MESSAGE(DetectingDisc, "Detecting Disc")  // 33
KX_MESSAGE(StopDisc, "Stop Disc")  // 34
KX_MESSAGE(Auto, "auto")  // 35
KX_MESSAGE(Circle, "Circle")  // 36
KX_MESSAGE(Cross, "Cross")  // 37
KX_MESSAGE(Square, "Square")  // 38
KX_MESSAGE(Triangle, "Triangle")  // 39
// 40-49
KX_MESSAGE(FailedToSave, "Failed To Save")  // 40
KX_MESSAGE(SavedFailed, "Saved Failed")  // 41
KX_MESSAGE(SavedConfig, "Saved Config")  // 42
KX_MESSAGE(Saved, "Saved")  // 43
KX_MESSAGE(FailedWriting, "Failed writing")  // 44
KX_MESSAGE(FailedToLoad, "Failed To Load")  // 45
KX_MESSAGE(LoadedConfig, "Loaded Config")  // 46
KX_MESSAGE(SkinSettingsCaps, "SKIN SETTINGS")  // 47
KX_MESSAGE(SkinPath, "Skin Path")  // 48
KX_MESSAGE(ApplyNewSkin, "Apply New Skin")  // 49
// 50-59
KX_MESSAGE(Brightness, "Brightness")  // 50
KX_MESSAGE(Edit, "Edit")  // 51
KX_MESSAGE(Clear, "Clear")  // 52
KX_MESSAGE(Add, "Add")  // 53
KX_MESSAGE(Subtract, "Subtract")  // 54
KX_MESSAGE(Ok, "OK")  // 55
KX_MESSAGE(CancelCaps, "CANCEL")  // 56
KX_MESSAGE(Cancel, "Cancel")  // 57
KX_MESSAGE(Browse, "Browse")  // 58
KX_MESSAGE(Change, "Change")  // 59
// 60-69
KX_MESSAGE(Return, "Return")  // 60
KX_MESSAGE(PastePlusRename, "Paste+Rename")  // 61
KX_MESSAGE(Back, "Back")  // 62
KX_MESSAGE(Use, "Use")  // 63
KX_MESSAGE(Set, "Set")  // 64
KX_MESSAGE(PageLeftRight, "Page left/right")  // 65
KX_MESSAGE(EditTitle, "Edit Title")  // 66
KX_MESSAGE(Left, "Left")  // 67
KX_MESSAGE(Right, "Right")  // 68
KX_MESSAGE(Up, "Up")  // 69
// 70-79
KX_MESSAGE(Enter, "Enter")  // 70
KX_MESSAGE(Choose, "Choose")  // 71
KX_MESSAGE(RevMark, "RevMark")  // 72
KX_MESSAGE(TitleOFF, "TitleOFF")  // 73
KX_MESSAGE(TitleON, "TitleON")  // 74
KX_MESSAGE(Menu, "Menu")  // 75
KX_MESSAGE(PathPad, "PathPad")  // 76
KX_MESSAGE(Exit, "Exit")  // 77
KX_MESSAGE(View, "View")  // 78
KX_MESSAGE(Thumb, "Thumb")  // 79
// 80-89
KX_MESSAGE(List, "List")  // 80
KX_MESSAGE(SlideShow, "SlideShow")  // 81
KX_MESSAGE(Sel, "Sel")  // 82
KX_MESSAGE(BackSpace, "BackSpace")  // 83
KX_MESSAGE(Mark, "Mark")  // 84
KX_MESSAGE(CrLf, "Cr/Lf")  // 85
KX_MESSAGE(Cr, "Cr")  // 86
KX_MESSAGE(Lf, "Lf")  // 87
KX_MESSAGE(Ins, "Ins")  // 88
KX_MESSAGE(On, "On")  // 89
// 90-99
KX_MESSAGE(Off, "Off")  // 90
KX_MESSAGE(OpenKeyBoard, "Open KeyBoard")  // 91
KX_MESSAGE(CloseKb, "Close KB")  // 92
KX_MESSAGE(Free, "free")  // 93
KX_MESSAGE(Color, "Color")  // 94
KX_MESSAGE(Backgr, "Backgr")  // 95
KX_MESSAGE(Frames, "Frames")  // 96
KX_MESSAGE(Select, "Select")  // 97
KX_MESSAGE(Normal, "Normal")  // 98
KX_MESSAGE(Graph, "Graph")  // 99
// 100-109
KX_MESSAGE(TvMode, "TV mode")  // 100
KX_MESSAGE(ScreenXOffset, "Screen X offset")  // 101
KX_MESSAGE(ScreenYOffset, "Screen Y offset")  // 102
KX_MESSAGE(Interlace, "Interlace")  // 103
KX_MESSAGE(OnCaps, "ON")  // 104
KX_MESSAGE(OffCaps, "OFF")  // 105
KX_MESSAGE(SkinSettings, "Skin Settings")  // 106
KX_MESSAGE(MenuTitle, "Menu Title")  // 107
KX_MESSAGE(Null, "NULL")  // 108
KX_MESSAGE(None, "NONE")  // 109
// 110-119
KX_MESSAGE(Default, "DEFAULT")  // 110
KX_MESSAGE(MenuFrame, "Menu Frame")  // 111
KX_MESSAGE(PopupsOpaque, "Popups Opaque")  // 112
KX_MESSAGE(UseDefaultScreenSettings, "Use Default Screen Settings")  // 113
KX_MESSAGE(StartupSettingsCaps, "STARTUP SETTINGS")  // 114
KX_MESSAGE(ResetIop, "Reset IOP")  // 115
KX_MESSAGE(NumberOfCNFs, "Number of CNF's")  // 116
KX_MESSAGE(PadMapping, "Pad mapping")  // 117
KX_MESSAGE(UsbdIrx, "USBD IRX")  // 118
KX_MESSAGE(InitialDelay, "Initial Delay")  // 119
// 120-129
KX_MESSAGE(DefaultTimeout, "'Default' Timeout")  // 120
KX_MESSAGE(UsbKeyboardUsed, "USB Keyboard Used")  // 121
KX_MESSAGE(UsbKeyboardIrx, "USB Keyboard IRX")  // 122
KX_MESSAGE(UsbKeyboardMap, "USB Keyboard Map")  // 123
KX_MESSAGE(CnfPathOverride, "CNF Path override")  // 124
KX_MESSAGE(UsbMassIrx, "USB Mass IRX")  // 125
KX_MESSAGE(LanguageFile, "Language File")  // 126
KX_MESSAGE(NetworkSettingsCaps, "NETWORK SETTINGS")  // 127
KX_MESSAGE(IpAddress, "IP Address")  // 128
KX_MESSAGE(Netmask, "Netmask")  // 129
// 130-139
KX_MESSAGE(Gateway, "Gateway")  // 130
KX_MESSAGE(SaveTo, "Save to")  // 131
KX_MESSAGE(RightDPadToEdit, "Right D-Pad to Edit")  // 132
KX_MESSAGE(ButtonSettings, "Button Settings")  // 133
KX_MESSAGE(ShowLaunchTitles, "Show launch titles")  // 134
KX_MESSAGE(DiscControl, "Disc control")  // 135
KX_MESSAGE(HideFullElfPaths, "Hide full ELF paths")  // 136
KX_MESSAGE(ScreenSettings, "Screen Settings")  // 137
KX_MESSAGE(StartupSettings, "Startup Settings")  // 138
KX_MESSAGE(NetworkSettings, "Network Settings")  // 139
// 140-149
KX_MESSAGE(Copy, "Copy")  // 140
KX_MESSAGE(Cut, "Cut")  // 141
KX_MESSAGE(Paste, "Paste")  // 142
KX_MESSAGE(Delete, "Delete")  // 143
KX_MESSAGE(NewDir, "New Dir")  // 144
KX_MESSAGE(GetSize, "Get Size")  // 145
KX_MESSAGE(McPaste, "mcPaste")  // 146
KX_MESSAGE(PsuPaste, "psuPaste")  // 147
KX_MESSAGE(NameConflictForThisFolder, "Name conflict for this folder")  // 148
KX_MESSAGE(WithGamesaveTitle, "With gamesave title")  // 149
// 150-159
KX_MESSAGE(UndefinedNotAGamesave, "Undefined (Not a gamesave)")  // 150
KX_MESSAGE(DoYouWishToOverwriteIt, "Do you wish to overwrite it")  // 151
KX_MESSAGE(PastingFile, "Pasting file")  // 152
KX_MESSAGE(RemainSize, "RemainSize")  // 153
KX_MESSAGE(Bytes, "bytes")  // 154
KX_MESSAGE(Kbytes, "Kbytes")  // 155
KX_MESSAGE(CurrentSpeed, "Current Speed")  // 156
KX_MESSAGE(Unknown, "Unknown")  // 157
KX_MESSAGE(RemainTime, "RemainTime")  // 158
KX_MESSAGE(WrittenTotal, "Written Total")  // 159
// 160-169
KX_MESSAGE(AverageSpeed, "Average Speed")  // 160
KX_MESSAGE(ContinueTransfer, "Continue transfer ?")  // 161
KX_MESSAGE(ThisFileIsntAnElf, "This file isn't an ELF")  // 162
KX_MESSAGE(CopiedToTheClipboard, "Copied to the Clipboard")  // 163
KX_MESSAGE(MarkFilesDelete, "Mark Files Delete ?")  // 164
KX_MESSAGE(Deleting, "deleting")  // 165
KX_MESSAGE(DeleteFailed, "Delete Failed")  // 166
KX_MESSAGE(RenameFailed, "Rename Failed")  // 167
KX_MESSAGE(DirectoryAlreadyExists, "directory already exists")  // 168
KX_MESSAGE(NewDirFailed, "NewDir Failed")  // 169
// 170-179
KX_MESSAGE(CreatedFolder, "Created folder")  // 170
KX_MESSAGE(Path, "Path")  // 171
KX_MESSAGE(CheckingSize, "Checking Size...")  // 172
KX_MESSAGE(SizeResult, "size result")  // 173
KX_MESSAGE(SizeTestFailed, "Size test Failed")  // 174
KX_MESSAGE(Mctype, "mctype")  // 175
KX_MESSAGE(Pasting, "Pasting...")  // 176
KX_MESSAGE(PasteFailed, "Paste Failed")  // 177
KX_MESSAGE(PastingEntry, "pasting")  // 178
KX_MESSAGE(ReadingHddInformation, "Reading HDD Information...")  // 179
// 180-189
KX_MESSAGE(Found, "Found")  // 180
KX_MESSAGE(Mb, "MB")  // 181
KX_MESSAGE(Gb, "GB")  // 182
KX_MESSAGE(HddInformationRead, "HDD Information Read")  // 183
KX_MESSAGE(Create, "Create")  // 184
KX_MESSAGE(Remove, "Remove")  // 185
KX_MESSAGE(Rename, "Rename")  // 186
KX_MESSAGE(Expand, "Expand")  // 187
KX_MESSAGE(Format, "Format")  // 188
KX_MESSAGE(CreatingNewPartition, "Creating New Partition...")  // 189
// 190-199
KX_MESSAGE(NewPartitionCreated, "New Partition Created")  // 190
KX_MESSAGE(FailedCreatingNewPartition, "Failed Creating New Partition")  // 191
KX_MESSAGE(RemovingCurrentPartition, "Removing Current Partition...")  // 192
KX_MESSAGE(PartitionRemoved, "Partition Removed")  // 193
KX_MESSAGE(FailedRemovingCurrentPartition, "Failed Removing Current Partition")  // 194
KX_MESSAGE(RenamingPartition, "Renaming Partition...")  // 195
KX_MESSAGE(PartitionRenamed, "Partition Renamed")  // 196
KX_MESSAGE(FailedRenamingPartition, "Failed Renaming Partition")  // 197
KX_MESSAGE(RenamingGame, "Renaming Game...")  // 198
KX_MESSAGE(GameRenamed, "Game Renamed")  // 199
// 200-209
KX_MESSAGE(FailedRenamingGame, "Failed Renaming Game")  // 200
KX_MESSAGE(ExpandingCurrentPartition, "Expanding Current Partition...")  // 201
KX_MESSAGE(PartitionExpanded, "Partition Expanded")  // 202
KX_MESSAGE(FailedExpandingCurrentPartition, "Failed Expanding Current Partition")  // 203
KX_MESSAGE(FormatingHdd, "Formating HDD...")  // 204
KX_MESSAGE(HddFormated, "HDD Formated")  // 205
KX_MESSAGE(HddFormatFailed, "HDD Format Failed")  // 206
KX_MESSAGE(CreateNewPartition, "Create New Partition ?")  // 207
KX_MESSAGE(RemoveCurrentPartition, "Remove Current Partition ?")  // 208
KX_MESSAGE(EnterNewPartitionName, "Enter New Partition Name.")  // 209
// 210-219
KX_MESSAGE(RenameCurrentGame, "Rename Current Game ?")  // 210
KX_MESSAGE(RenameCurrentPartition, "Rename Current Partition ?")  // 211
KX_MESSAGE(SelectNewPartitionSizeInMb, "Select New Partition Size In MB.")  // 212
KX_MESSAGE(ExpandCurrentPartition, "Expand Current Partition ?")  // 213
KX_MESSAGE(FormatHdd, "Format HDD ?")  // 214
KX_MESSAGE(HddStatus, "HDD STATUS")  // 215
KX_MESSAGE(Connected, "CONNECTED")  // 216
KX_MESSAGE(Formated, "FORMATED")  // 217
KX_MESSAGE(Yes, "YES")  // 218
KX_MESSAGE(No, "NO")  // 219
// 220-229
KX_MESSAGE(HddSize, "HDD SIZE")  // 220
KX_MESSAGE(HddUsed, "HDD USED")  // 221
KX_MESSAGE(HddFree, "HDD FREE")  // 222
KX_MESSAGE(FreeCaps, "FREE")  // 223
KX_MESSAGE(RawSize, "Raw SIZE")  // 224
KX_MESSAGE(ReservedForSystem, "Reserved for system")  // 225
KX_MESSAGE(Inaccessible, "Inaccessible")  // 226
KX_MESSAGE(HdlSize, "HDL SIZE")  // 227
KX_MESSAGE(InfoNotLoaded, "Info not loaded")  // 228
KX_MESSAGE(GameInformation, "GAME INFORMATION")  // 229
// 230-239
KX_MESSAGE(Startup, "STARTUP")  // 230
KX_MESSAGE(SizeCaps, "SIZE")  // 231
KX_MESSAGE(TypeDvdGame, "TYPE: DVD GAME")  // 232
KX_MESSAGE(TypeCdgame, "TYPE: CDGAME")  // 233
KX_MESSAGE(PfsSize, "PFS SIZE")  // 234
KX_MESSAGE(PfsUsed, "PFS USED")  // 235
KX_MESSAGE(PfsFree, "PFS FREE")  // 236
KX_MESSAGE(MenuCaps, "MENU")  // 237
KX_MESSAGE(LoadHdlGameInfo, "Load HDL Game Info")  // 238
KX_MESSAGE(Ps2HddManager, "PS2 HDD MANAGER")  // 239
// 240-249
KX_MESSAGE(New, "New")  // 240
KX_MESSAGE(Open, "Open")  // 241
KX_MESSAGE(Close, "Close")  // 242
KX_MESSAGE(Save, "Save")  // 243
KX_MESSAGE(SaveAs, "Save As")  // 244
KX_MESSAGE(Windows, "Windows")  // 245
KX_MESSAGE(FreeWindow, "Free Window")  // 246
KX_MESSAGE(WindowNotYetSaved, "Window Not Yet Saved")  // 247
KX_MESSAGE(FileCreated, "File Created")  // 248
KX_MESSAGE(FailedCreatingFile, "Failed Creating File")  // 249
// 250-259
KX_MESSAGE(FileOpened, "File Opened")  // 250
KX_MESSAGE(FailedOpeningFile, "Failed Opening File")  // 251
KX_MESSAGE(FileNotYetSaved, "File Not Yet Saved")  // 252
KX_MESSAGE(FileNotYetSavedClosed, "File Not Yet Saved Closed")  // 253
KX_MESSAGE(FileClosed, "File %s Closed")  // 254
KX_MESSAGE(FileSaved, "File Saved")  // 255
KX_MESSAGE(FailedSavingFile, "Failed Saving File")  // 256
KX_MESSAGE(EnterFileName, "Enter File Name.")  // 257
KX_MESSAGE(ExitingEditor, "Exiting Editor...")  // 258
KX_MESSAGE(ExitWithoutSaving, "Exit Without Saving ?")  // 259
// 260-269
KX_MESSAGE(SelectAFileForEditing, "Select A File For Editing")  // 260
KX_MESSAGE(CloseWithoutSaving, "Close Without Saving ?")  // 261
KX_MESSAGE(MarkCaps, "MARK")  // 262
KX_MESSAGE(CopyCaps, "COPY")  // 263
KX_MESSAGE(CutCaps, "CUT")  // 264
KX_MESSAGE(PasteCaps, "PASTE")  // 265
KX_MESSAGE(LineUp, "LINE UP")  // 266
KX_MESSAGE(LineDown, "LINE DOWN")  // 267
KX_MESSAGE(PageUp, "PAGE UP")  // 268
KX_MESSAGE(PageDown, "PAGE DOWN")  // 269
// 270-279
KX_MESSAGE(Home, "HOME")  // 270
KX_MESSAGE(End, "END")  // 271
KX_MESSAGE(Insert, "INSERT")  // 272
KX_MESSAGE(RetCrLf, "RET CR/LF")  // 273
KX_MESSAGE(RetCr, "RET CR")  // 274
KX_MESSAGE(RetLf, "RET LF")  // 275
KX_MESSAGE(Tab, "TAB")  // 276
KX_MESSAGE(Space, "SPACE")  // 277
KX_MESSAGE(ReturnCaps, "RETURN")  // 278
KX_MESSAGE(Ps2TextEditor, "PS2 TEXT EDITOR")  // 279
// 280-289
KX_MESSAGE(StartStartStopSlideshow, "Start: Start/Stop Slideshow")  // 280
KX_MESSAGE(L1R1SlideshowTimer, "L1/R1: Slideshow Timer")  // 281
KX_MESSAGE(L2R2SlideshowTransition, "L2/R2: Slideshow Transition")  // 282
KX_MESSAGE(LeftRightPadPrevNextPicture, "Left/Right Pad: Prev/Next Picture")  // 283
KX_MESSAGE(UpDownPadRotatePicture, "Up/Down Pad: Rotate Picture")  // 284
KX_MESSAGE(LeftJoystickPanorama, "Left Joystick: Panorama")  // 285
KX_MESSAGE(RightJoystickVerticalZoom, "Right Joystick Vertical: Zoom")  // 286
KX_MESSAGE(FullScreenMode, "FullScreen Mode")  // 287
KX_MESSAGE(ExitToJpgBrowser, "Exit To Jpg Browser")  // 288
KX_MESSAGE(JpgViewer, "Jpg Viewer")  // 289
// 290-298
KX_MESSAGE(Picture, "Picture")  // 290
KX_MESSAGE(Size, "Size")  // 291
KX_MESSAGE(CommandList, "Command List")  // 292
KX_MESSAGE(Timer, "Timer")  // 293
KX_MESSAGE(Transition, "Transition")  // 294
KX_MESSAGE(Zoom, "Zoom")  // 295
KX_MESSAGE(Fade, "Fade")  // 296
KX_MESSAGE(ZoomPlusFade, "Zoom+Fade")  // 297
KX_MESSAGE(FontFile, "Font File")  // 298
// 299-306: why an operation failed, shown after its failure message
KX_MESSAGE(NoRoom, "no room on the device")  // 299
KX_MESSAGE(ReadOnly, "the device is read-only")  // 300
KX_MESSAGE(DamagedSource, "the source is damaged")  // 301
KX_MESSAGE(NameNotAllowed, "name not allowed on the device")  // 302
KX_MESSAGE(SaveNotKept, "the save there cannot be kept")  // 303
KX_MESSAGE(LargerThanCard, "larger than a card")  // 304
KX_MESSAGE(Ps1CardsOnly, "PS1 saves only onto PS1 cards")  // 305
// 306
KX_MESSAGE(DamagedDestination, "the destination is damaged")  // 306
// 307: a launch target that is there but cannot be read ("... is Damaged.")
KX_MESSAGE(IsDamaged, "is Damaged")  // 307
// 308: a size a failed operation needed ("668.0MB needed")
KX_MESSAGE(Needed, "needed")  // 308
// 309-311: the hard-disk manager's game entries
KX_MESSAGE(InstallGame, "Install Game")  // 309
KX_MESSAGE(ExtractGame, "Extract Game to ISO")  // 310
KX_MESSAGE(BrowseGame, "Browse Game")  // 311
// 312-316: installing a game
KX_MESSAGE(Installing, "Installing Game...")  // 312
KX_MESSAGE(Installed, "Game Installed")  // 313
KX_MESSAGE(InstallFailed, "Failed Installing Game")  // 314
KX_MESSAGE(NoStartupFile, "the disc names no startup file")  // 315
KX_MESSAGE(InstallCancelled, "Cancelled; nothing was kept")  // 316
// 317-319: writing a game out as an ISO
KX_MESSAGE(Extracting, "Extracting Game...")  // 317
KX_MESSAGE(Extracted, "Game Extracted")  // 318
KX_MESSAGE(ExtractFailed, "Failed Extracting Game")  // 319
