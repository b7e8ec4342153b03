#include "abi_check.h"

#ifdef ZELVO_TEST_ABI_CHECK
// Saves the six callee-saved registers, fills them with patterns, makes the call, and collects
// a bit per register that differs afterwards; then restores them.
asm(R"(
    .text
    .globl zelvo_test_call_checked
    .type zelvo_test_call_checked, @function
zelvo_test_call_checked:
    push %rbx
    push %rbp
    push %r12
    push %r13
    push %r14
    push %r15
    sub $8, %rsp
    mov %rdi, %rax
    mov %rsi, %rdi
    mov %rdx, %rsi
    mov %ecx, %edx
    movabs $0x1111111111111111, %rbx
    movabs $0x2222222222222222, %rbp
    movabs $0x3333333333333333, %r12
    movabs $0x4444444444444444, %r13
    movabs $0x5555555555555555, %r14
    movabs $0x6666666666666666, %r15
    call *%rax
    xor %eax, %eax
    movabs $0x1111111111111111, %rcx
    cmp %rcx, %rbx
    setne %dl
    movzbl %dl, %edx
    or %edx, %eax
    movabs $0x2222222222222222, %rcx
    cmp %rcx, %rbp
    setne %dl
    movzbl %dl, %edx
    shl $1, %edx
    or %edx, %eax
    movabs $0x3333333333333333, %rcx
    cmp %rcx, %r12
    setne %dl
    movzbl %dl, %edx
    shl $2, %edx
    or %edx, %eax
    movabs $0x4444444444444444, %rcx
    cmp %rcx, %r13
    setne %dl
    movzbl %dl, %edx
    shl $3, %edx
    or %edx, %eax
    movabs $0x5555555555555555, %rcx
    cmp %rcx, %r14
    setne %dl
    movzbl %dl, %edx
    shl $4, %edx
    or %edx, %eax
    movabs $0x6666666666666666, %rcx
    cmp %rcx, %r15
    setne %dl
    movzbl %dl, %edx
    shl $5, %edx
    or %edx, %eax
    add $8, %rsp
    pop %r15
    pop %r14
    pop %r13
    pop %r12
    pop %rbp
    pop %rbx
    ret
    .size zelvo_test_call_checked, .-zelvo_test_call_checked
    .section .note.GNU-stack,"",@progbits
    .text
)");
#endif
