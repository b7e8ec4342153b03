#include "abi_check.h"

namespace {
volatile long double gX87Factor = 3.0L, gX87Term = 7.0L;
volatile long double gX87Result;
}  // namespace

extern "C" __attribute__((noinline)) bool zelvo_test_x87_works(void) {
  gX87Result = gX87Factor * gX87Term + gX87Factor;
  return gX87Result == 24.0L;
}

#if defined(ZELVO_TEST_ABI_CHECK) && defined(__x86_64__)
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

#if defined(ZELVO_TEST_ABI_CHECK) && defined(__i386__)
// The same for the 32-bit convention: arguments on the stack, ebx, esi, edi and ebp preserved.
// On entry the arguments start at 4(%esp); each of the four pushes and the three argument
// pushes moves them by 4, so every argument is taken from 32(%esp) in turn. The stack stays
// 16-byte aligned at the call.
asm(R"(
    .text
    .globl zelvo_test_call_checked
    .type zelvo_test_call_checked, @function
zelvo_test_call_checked:
    push %ebp
    push %ebx
    push %esi
    push %edi
    pushl 32(%esp)
    pushl 32(%esp)
    pushl 32(%esp)
    mov 32(%esp), %eax
    mov $0x11111111, %ebx
    mov $0x22222222, %esi
    mov $0x33333333, %edi
    mov $0x44444444, %ebp
    call *%eax
    add $12, %esp
    xor %eax, %eax
    cmp $0x11111111, %ebx
    setne %dl
    movzbl %dl, %edx
    or %edx, %eax
    cmp $0x22222222, %esi
    setne %dl
    movzbl %dl, %edx
    shl $1, %edx
    or %edx, %eax
    cmp $0x33333333, %edi
    setne %dl
    movzbl %dl, %edx
    shl $2, %edx
    or %edx, %eax
    cmp $0x44444444, %ebp
    setne %dl
    movzbl %dl, %edx
    shl $3, %edx
    or %edx, %eax
    pop %edi
    pop %esi
    pop %ebx
    pop %ebp
    ret
    .size zelvo_test_call_checked, .-zelvo_test_call_checked
    .section .note.GNU-stack,"",@progbits
    .text
)");
#endif
