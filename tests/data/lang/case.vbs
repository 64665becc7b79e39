' A script with a class.
Option Explicit
Class Counter
    Private count
    Public Name
    Public Sub Increment()
        count = count + 1
        Exit Sub
    End Sub
    Public Property Get Value()
        Value = count
    End Property
End Class
Function Twice(n)
    Twice = n * 2
End Function
Dim c
Set c = New Counter
c.Increment
' A trailing type suffix ends its statement; the next line's constant is still read.
Const E_FIRST = &h80030021&
Const E_SECOND = &h80030050&
Const E_CONTINUED = 1 + _
    2
' A procedure word used as a name does not end the procedure it stands in.
Sub UsesWords
    Dim property
    property = "xx"
    Dim sub
End Sub
Function AfterWords()
End Function
' A backslash escapes nothing: the string is closed.
Const E_SLASH = "\"
Const E_AFTER_SLASH = 1
