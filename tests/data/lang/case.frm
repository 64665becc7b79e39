VERSION 5.00
Begin VB.Form frmMain
   Caption         =   "Main"
   ClientHeight    =   3195
   Begin VB.CommandButton cmdOk
      Caption         =   "OK"
      Height          =   375
   End
   BeginProperty Font
      Name            =   "Arial"
   EndProperty
   Picture         =   "main.frx":0000
End
Attribute VB_Name = "frmMain"
Private Sub cmdOk_Click()
    Unload Me
End Sub
