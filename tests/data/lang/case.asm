; A MASM source with the shapes the parser knows.
TITLE  Sample program
        .model small
BUFSIZE equ     256
LIMIT   =       10
msg     db      'hello', 0
count:  dw      0
table   DD      1, 2, 3
quad    dq      0
point   struc
x       dw      ?
point   ends
start   proc    near
        mov     ax, BUFSIZE     ; a ';' after code is no comment
        call    helper
        ret
start   endp
HELPER  PROC FAR
        ret
HELPER  ENDP
        cProc   Worker, <PUBLIC>
only_label:     ; nothing else
pushall macro
        push    ax
        endm
