Attribute VB_Name = "Module1"
Option Explicit
' A module with the shapes the parser knows.
Private Declare Function GetTickCount Lib "kernel32" () As Long
Declare Sub Sleep Lib "kernel32" Alias "Sleep" (ByVal ms As Long)
Public Const MAX_ITEMS = 10, NAME_LEN As Integer = 2 * 16
Dim a, b As Long
Global total As Double
Private cache(10) As String

Type Point
    x As Long
    y As Long
End Type

Enum Colour
    Red = 1
    Green = -2
    Blue
End Enum

Public Function Add(ByVal p As Long, _
                    Optional ByRef q As Long = 1) As Long
    Dim s As Long
    s = p + q
    If s > 100 Then Exit Function
    Add = s
End Function

Sub Main()
    Dim conn As Object
    Set conn = New ADODB.Connection
again:
    With conn
        .Open
    End With
    GoTo again
End Sub

Private Sub Broken()
    Dim lost As Long

Public Sub AfterBroken()
    REM a comment
End Sub
