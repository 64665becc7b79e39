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
