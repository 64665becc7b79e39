// langx86.cpp: "x86 Asm Language". Formatting is the base scanner with one large table of
// instructions, registers and directives; symbols are found line by line in the filtered text by
// the word after a line's label: procs, macros, equates, data and structures.
#include "lang/langbase.h"
#include "lang/tok.h"
#include "lang/tokline.h"
#include "doc/docfetch.h"
#include "doc/sln.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// Every word with its style: instructions (119), registers (117), directives (16), operators (2),
// keywords (6), control words (7) and the delimiter (3). The reserved words are the same words.
const KeywordPair rgX86Keywords[] = {
    // Instruction
    {".break", 119}, {".breakif", 119}, {".continue", 119}, {".else", 119}, {".elseif", 119}, {".endif", 119},
    {".exit", 119}, {".if", 119}, {".repeat", 119}, {".startup", 119}, {".until", 119}, {".untilcxz", 119},
    {".while", 119}, {"aaa", 119}, {"aad", 119}, {"aam", 119}, {"aas", 119}, {"acall", 119}, {"adc", 119},
    {"add", 119}, {"addc", 119}, {"addpd", 119}, {"addps", 119}, {"addsd", 119}, {"addss", 119}, {"addsubpd", 119},
    {"addsubps", 119}, {"ajmp", 119}, {"and", 119}, {"andnpd", 119}, {"andnps", 119}, {"andpd", 119},
    {"andps", 119}, {"anl", 119}, {"arpl", 119}, {"bic", 119}, {"bit", 119}, {"bkpt", 119}, {"blendpd", 119},
    {"blendps", 119}, {"blendvpd", 119}, {"blendvps", 119}, {"blx", 119}, {"bound", 119}, {"bsf", 119},
    {"bsr", 119}, {"bswap", 119}, {"bt", 119}, {"btc", 119}, {"btr", 119}, {"bts", 119}, {"bxj", 119},
    {"call", 119}, {"callf", 119}, {"cbw", 119}, {"cdp", 119}, {"cdp2", 119}, {"cdq", 119}, {"cjne", 119},
    {"clc", 119}, {"cld", 119}, {"clflush", 119}, {"cli", 119}, {"clr", 119}, {"clts", 119}, {"clz", 119},
    {"cmc", 119}, {"cmn", 119}, {"cmov", 119}, {"cmova", 119}, {"cmovae", 119}, {"cmovb", 119}, {"cmovbe", 119},
    {"cmovc", 119}, {"cmove", 119}, {"cmovg", 119}, {"cmovge", 119}, {"cmovl", 119}, {"cmovle", 119},
    {"cmovna", 119}, {"cmovnae", 119}, {"cmovnb", 119}, {"cmovnbe", 119}, {"cmovnc", 119}, {"cmovne", 119},
    {"cmovng", 119}, {"cmovnge", 119}, {"cmovnl", 119}, {"cmovnle", 119}, {"cmovno", 119}, {"cmovnp", 119},
    {"cmovns", 119}, {"cmovnz", 119}, {"cmovo", 119}, {"cmovp", 119}, {"cmovpe", 119}, {"cmovpo", 119},
    {"cmovs", 119}, {"cmovz", 119}, {"cmp", 119}, {"cmpeqps", 119}, {"cmpeqss", 119}, {"cmpleps", 119},
    {"cmpless", 119}, {"cmpltps", 119}, {"cmpltss", 119}, {"cmpneqps", 119}, {"cmpneqss", 119}, {"cmpnleps", 119},
    {"cmpnless", 119}, {"cmpnltps", 119}, {"cmpnltss", 119}, {"cmpordps", 119}, {"cmpordss", 119}, {"cmppd", 119},
    {"cmpps", 119}, {"cmps", 119}, {"cmpsb", 119}, {"cmpsd", 119}, {"cmpss", 119}, {"cmpsw", 119},
    {"cmpunordps", 119}, {"cmpunordss", 119}, {"cmpxchg", 119}, {"cmpxchg8b", 119}, {"comisd", 119},
    {"comiss", 119}, {"cpl", 119}, {"cps", 119}, {"cpuid", 119}, {"cpy", 119}, {"cseg", 119}, {"cvtdq2pd", 119},
    {"cvtdq2ps", 119}, {"cvtpd2dq", 119}, {"cvtpd2pi", 119}, {"cvtpd2ps", 119}, {"cvtpi2pd", 119},
    {"cvtpi2ps", 119}, {"cvtps2dq", 119}, {"cvtps2pd", 119}, {"cvtps2pi", 119}, {"cvtsd2si", 119},
    {"cvtsd2ss", 119}, {"cvtsi2sd", 119}, {"cvtsi2ss", 119}, {"cvtss2sd", 119}, {"cvtss2si", 119},
    {"cvttpd2dq", 119}, {"cvttpd2pi", 119}, {"cvttps2dq", 119}, {"cvttps2pi", 119}, {"cvttss2si", 119},
    {"cwd", 119}, {"cwde", 119}, {"daa", 119}, {"das", 119}, {"db", 119}, {"dbit", 119}, {"dec", 119}, {"dev", 119},
    {"div", 119}, {"divpd", 119}, {"divps", 119}, {"divsd", 119}, {"divss", 119}, {"djnz", 119}, {"dppd", 119},
    {"dpps", 119}, {"dseg", 119}, {"dw", 119}, {"emms", 119}, {"enter", 119}, {"eor", 119}, {"esc", 119},
    {"extractps", 119}, {"f2xm1", 119}, {"fabs", 119}, {"fadd", 119}, {"faddp", 119}, {"fbld", 119}, {"fbstp", 119},
    {"fchs", 119}, {"fclex", 119}, {"fcmov", 119}, {"fcmovb", 119}, {"fcmovbe", 119}, {"fcmove", 119},
    {"fcmovnb", 119}, {"fcmovnbe", 119}, {"fcmovne", 119}, {"fcmovnu", 119}, {"fcmovu", 119}, {"fcom", 119},
    {"fcomi", 119}, {"fcomip", 119}, {"fcomp", 119}, {"fcompp", 119}, {"fcos", 119}, {"fdecstp", 119},
    {"fdiv", 119}, {"fdivp", 119}, {"fdivr", 119}, {"fdivrp", 119}, {"femms", 119}, {"ffree", 119}, {"fiadd", 119},
    {"ficom", 119}, {"ficomp", 119}, {"fidiv", 119}, {"fidivr", 119}, {"fild", 119}, {"fimul", 119},
    {"fincstp", 119}, {"finit", 119}, {"fist", 119}, {"fistp", 119}, {"fisttp", 119}, {"fisub", 119},
    {"fisubr", 119}, {"fld", 119}, {"fld1", 119}, {"fldcw", 119}, {"fldenv", 119}, {"fldl2e", 119}, {"fldl2t", 119},
    {"fldlg2", 119}, {"fldln2", 119}, {"fldpi", 119}, {"fldz", 119}, {"fly2x", 119}, {"fly2xp1", 119},
    {"fmul", 119}, {"fmulp", 119}, {"fnclex", 119}, {"fninit", 119}, {"fnop", 119}, {"fnsave", 119},
    {"fnstcw", 119}, {"fnstenv", 119}, {"fnstsw", 119}, {"fpatan", 119}, {"fprem", 119}, {"fprem1", 119},
    {"fptan", 119}, {"fqrt", 119}, {"frndint", 119}, {"frstor", 119}, {"fsave", 119}, {"fscale", 119},
    {"fsin", 119}, {"fsincos", 119}, {"fsqrt", 119}, {"fst", 119}, {"fstcw", 119}, {"fstenv", 119}, {"fstp", 119},
    {"fstsw", 119}, {"fsub", 119}, {"fsubp", 119}, {"fsubr", 119}, {"fsubrb", 119}, {"fsubrp", 119}, {"ftst", 119},
    {"fucom", 119}, {"fucomi", 119}, {"fucomip", 119}, {"fucomp", 119}, {"fucompp", 119}, {"fwait", 119},
    {"fxam", 119}, {"fxch", 119}, {"fxrstor", 119}, {"fxsave", 119}, {"fxtract", 119}, {"fyl2x", 119},
    {"getsec", 119}, {"haddpd", 119}, {"haddps", 119}, {"hint_nop", 119}, {"hlt", 119}, {"hsubpd", 119},
    {"hsubps", 119}, {"icebp", 119}, {"idata", 119}, {"idiv", 119}, {"imul", 119}, {"in", 119}, {"inc", 119},
    {"ins", 119}, {"insb", 119}, {"insd", 119}, {"insertps", 119}, {"insw", 119}, {"into", 119}, {"invd", 119},
    {"invept", 119}, {"invlpg", 119}, {"invoke", 119}, {"invvpid", 119}, {"iret", 119}, {"iretd", 119},
    {"iseg", 119}, {"ja", 119}, {"jae", 119}, {"jb", 119}, {"jbc", 119}, {"jbe", 119}, {"jc", 119}, {"jcxz", 119},
    {"je", 119}, {"jecxz", 119}, {"jg", 119}, {"jge", 119}, {"jl", 119}, {"jle", 119}, {"jmp", 119}, {"jmpf", 119},
    {"jna", 119}, {"jnae", 119}, {"jnb", 119}, {"jnbe", 119}, {"jnc", 119}, {"jne", 119}, {"jng", 119},
    {"jnge", 119}, {"jnl", 119}, {"jnle", 119}, {"jno", 119}, {"jnp", 119}, {"jns", 119}, {"jnz", 119}, {"jo", 119},
    {"jp", 119}, {"jpe", 119}, {"jpo", 119}, {"jrcxz", 119}, {"js", 119}, {"jz", 119}, {"lahf", 119}, {"lar", 119},
    {"lcall", 119}, {"ldc", 119}, {"ldc2", 119}, {"lddqu", 119}, {"ldm", 119}, {"ldmxcsr", 119}, {"ldr", 119},
    {"ldrb", 119}, {"ldrbt", 119}, {"ldrd", 119}, {"ldrex", 119}, {"ldrh", 119}, {"ldrsb", 119}, {"ldrsh", 119},
    {"ldrt", 119}, {"lds", 119}, {"lea", 119}, {"les", 119}, {"lfence", 119}, {"lfs", 119}, {"lgdt", 119},
    {"lgs", 119}, {"lidt", 119}, {"ljmp", 119}, {"lldt", 119}, {"lmsw", 119}, {"lock", 119}, {"lods", 119},
    {"lodsb", 119}, {"lodsd", 119}, {"lodsw", 119}, {"loop", 119}, {"loope", 119}, {"loopne", 119}, {"loopnz", 119},
    {"loopz", 119}, {"lsl", 119}, {"lss", 119}, {"ltr", 119}, {"maskmovdqu", 119}, {"maskmovq", 119},
    {"maxpd", 119}, {"maxps", 119}, {"maxsd", 119}, {"maxss", 119}, {"mcr", 119}, {"mcr2", 119}, {"mcrr", 119},
    {"mcrr2", 119}, {"mfence", 119}, {"minpd", 119}, {"minps", 119}, {"minsd", 119}, {"minss", 119}, {"mla", 119},
    {"monitor", 119}, {"mov", 119}, {"movapd", 119}, {"movaps", 119}, {"movbe", 119}, {"movc", 119}, {"movd", 119},
    {"movddup", 119}, {"movdf", 119}, {"movdq2q", 119}, {"movdqa", 119}, {"movdqu", 119}, {"movdt", 119},
    {"movhlps", 119}, {"movhpd", 119}, {"movhps", 119}, {"movlhps", 119}, {"movlpd", 119}, {"movlps", 119},
    {"movmskpd", 119}, {"movmskps", 119}, {"movntdq", 119}, {"movntdqa", 119}, {"movnti", 119}, {"movntpd", 119},
    {"movntps", 119}, {"movntq", 119}, {"movq", 119}, {"movq2dq", 119}, {"movs", 119}, {"movsb", 119},
    {"movsd", 119}, {"movshdup", 119}, {"movsldup", 119}, {"movss", 119}, {"movsw", 119}, {"movsx", 119},
    {"movupd", 119}, {"movups", 119}, {"movx", 119}, {"movzx", 119}, {"mpsadbw", 119}, {"mrc", 119}, {"mrc2", 119},
    {"mrrc", 119}, {"mrrc2", 119}, {"mrs", 119}, {"msr", 119}, {"mul", 119}, {"mulpd", 119}, {"mulps", 119},
    {"mulsd", 119}, {"mulss", 119}, {"mvn", 119}, {"mwait", 119}, {"neg", 119}, {"nop", 119}, {"oio", 119},
    {"org", 119}, {"orl", 119}, {"orpd", 119}, {"orps", 119}, {"orr", 119}, {"outs", 119}, {"outsb", 119},
    {"outsd", 119}, {"outsw", 119}, {"pabsb", 119}, {"pabsd", 119}, {"pabsw", 119}, {"packssdw", 119},
    {"packsswb", 119}, {"packusdw", 119}, {"packuswb", 119}, {"paddb", 119}, {"paddd", 119}, {"paddq", 119},
    {"paddsb", 119}, {"paddsw", 119}, {"paddusb", 119}, {"paddusw", 119}, {"paddw", 119}, {"palignr", 119},
    {"pand", 119}, {"pandn", 119}, {"pause", 119}, {"pavgb", 119}, {"pavgusb", 119}, {"pavgw", 119},
    {"pblendvb", 119}, {"pblendw", 119}, {"pcmpeqb", 119}, {"pcmpeqd", 119}, {"pcmpeqq", 119}, {"pcmpeqw", 119},
    {"pcmpestri", 119}, {"pcmpestrm", 119}, {"pcmpgtb", 119}, {"pcmpgtd", 119}, {"pcmpgtq", 119}, {"pcmpgtw", 119},
    {"pcmpistri", 119}, {"pcmpistrm", 119}, {"pextrb", 119}, {"pextrd", 119}, {"pextrq", 119}, {"pextrw", 119},
    {"pf2id", 119}, {"pfacc", 119}, {"pfadd", 119}, {"pfcmpeq", 119}, {"pfcmpge", 119}, {"pfcmpgt", 119},
    {"pfmax", 119}, {"pfmin", 119}, {"pfmul", 119}, {"pfrcp", 119}, {"pfrcpit1", 119}, {"pfrcpit2", 119},
    {"pfrsqrt", 119}, {"pfsqit1", 119}, {"pfsub", 119}, {"pfsubr", 119}, {"phaddd", 119}, {"phaddsw", 119},
    {"phaddw", 119}, {"phminposuw", 119}, {"phsubd", 119}, {"phsubsw", 119}, {"phsubw", 119}, {"pi2fd", 119},
    {"pinsrb", 119}, {"pinsrd", 119}, {"pinsrq", 119}, {"pinsrw", 119}, {"pkh", 119}, {"pld", 119},
    {"pmaddubsw", 119}, {"pmaddwd", 119}, {"pmaxsb", 119}, {"pmaxsd", 119}, {"pmaxsw", 119}, {"pmaxub", 119},
    {"pmaxud", 119}, {"pmaxuw", 119}, {"pminsb", 119}, {"pminsd", 119}, {"pminsw", 119}, {"pminub", 119},
    {"pminud", 119}, {"pminuw", 119}, {"pmovmskb", 119}, {"pmovsxbd", 119}, {"pmovsxbq", 119}, {"pmovsxbw", 119},
    {"pmovsxdq", 119}, {"pmovsxwd", 119}, {"pmovsxwq", 119}, {"pmovzxbd", 119}, {"pmovzxbq", 119},
    {"pmovzxbw", 119}, {"pmovzxdq", 119}, {"pmovzxwd", 119}, {"pmovzxwq", 119}, {"pmuldq", 119}, {"pmulhrsw", 119},
    {"pmulhrw", 119}, {"pmulhuw", 119}, {"pmulhw", 119}, {"pmulld", 119}, {"pmullw", 119}, {"pmuludq", 119},
    {"popa", 119}, {"popad", 119}, {"popcnt", 119}, {"popf", 119}, {"popfd", 119}, {"por", 119}, {"prefetch", 119},
    {"prefetchnta", 119}, {"prefetcht0", 119}, {"prefetcht1", 119}, {"prefetcht2", 119}, {"prefetchw", 119},
    {"psadbw", 119}, {"pshufb", 119}, {"pshufd", 119}, {"pshufhw", 119}, {"pshuflw", 119}, {"pshufw", 119},
    {"psignb", 119}, {"psignd", 119}, {"psignw", 119}, {"pslld", 119}, {"pslldq", 119}, {"psllq", 119},
    {"psllw", 119}, {"psrad", 119}, {"psraw", 119}, {"psrld", 119}, {"psrldq", 119}, {"psrlq", 119}, {"psrlw", 119},
    {"psubb", 119}, {"psubd", 119}, {"psubq", 119}, {"psubsb", 119}, {"psubsw", 119}, {"psubusb", 119},
    {"psubusw", 119}, {"psubw", 119}, {"ptest", 119}, {"punpckhbw", 119}, {"punpckhdq", 119}, {"punpckhqdq", 119},
    {"punpckhwd", 119}, {"punpcklbw", 119}, {"punpckldq", 119}, {"punpcklqdq", 119}, {"punpcklwd", 119},
    {"pusha", 119}, {"pushad", 119}, {"pushf", 119}, {"pushfd", 119}, {"pushw", 119}, {"pxor", 119}, {"qadd", 119},
    {"qadd16", 119}, {"qadd8", 119}, {"qaddsubx", 119}, {"qdadd", 119}, {"qdsub", 119}, {"qsub", 119},
    {"qsub16", 119}, {"qsub8", 119}, {"qsubaddx", 119}, {"rcl", 119}, {"rcpps", 119}, {"rcpss", 119}, {"rcr", 119},
    {"rdmsr", 119}, {"rdpmc", 119}, {"rdtsc", 119}, {"rdtscp", 119}, {"repe", 119}, {"repne", 119}, {"repnz", 119},
    {"repz", 119}, {"ret", 119}, {"retf", 119}, {"reti", 119}, {"retn", 119}, {"rev", 119}, {"rfe", 119},
    {"rl", 119}, {"rlc", 119}, {"rol", 119}, {"ror", 119}, {"roundpd", 119}, {"roundps", 119}, {"roundsd", 119},
    {"roundss", 119}, {"rr", 119}, {"rrc", 119}, {"rsb", 119}, {"rsc", 119}, {"rsdc", 119}, {"rsldt", 119},
    {"rsm", 119}, {"rsqrtps", 119}, {"rsqrtss", 119}, {"rsts", 119}, {"sadd", 119}, {"sahf", 119}, {"sal", 119},
    {"salc", 119}, {"sar", 119}, {"sbb", 119}, {"sbc", 119}, {"scas", 119}, {"scasb", 119}, {"scasd", 119},
    {"scasw", 119}, {"sel", 119}, {"seta", 119}, {"setae", 119}, {"setalc", 119}, {"setb", 119}, {"setbe", 119},
    {"setc", 119}, {"sete", 119}, {"setend", 119}, {"setg", 119}, {"setge", 119}, {"setl", 119}, {"setle", 119},
    {"setna", 119}, {"setnae", 119}, {"setnb", 119}, {"setnbe", 119}, {"setnc", 119}, {"setne", 119},
    {"setng", 119}, {"setnge", 119}, {"setnl", 119}, {"setnle", 119}, {"setno", 119}, {"setnp", 119},
    {"setns", 119}, {"setnz", 119}, {"seto", 119}, {"setp", 119}, {"setpe", 119}, {"setpo", 119}, {"sets", 119},
    {"setz", 119}, {"sfence", 119}, {"sgdt", 119}, {"shadd", 119}, {"shl", 119}, {"shld", 119}, {"shr", 119},
    {"shrd", 119}, {"shsub", 119}, {"shufpd", 119}, {"shufps", 119}, {"sidt", 119}, {"sjmp", 119}, {"sldt", 119},
    {"smla", 119}, {"smlad", 119}, {"smlal", 119}, {"smlald", 119}, {"smlaw", 119}, {"smlsd", 119}, {"smlsld", 119},
    {"smmla", 119}, {"smmls", 119}, {"smmul", 119}, {"smsw", 119}, {"smuad", 119}, {"smul", 119}, {"smull", 119},
    {"smulw", 119}, {"smusd", 119}, {"sqrtpd", 119}, {"sqrtps", 119}, {"sqrtsd", 119}, {"sqrtss", 119},
    {"srs", 119}, {"ssat", 119}, {"ssub", 119}, {"stc", 119}, {"stc2", 119}, {"std", 119}, {"sti", 119},
    {"stm", 119}, {"stmxcsr", 119}, {"stos", 119}, {"stosb", 119}, {"stosd", 119}, {"stosw", 119}, {"str", 119},
    {"strb", 119}, {"strbt", 119}, {"strd", 119}, {"strex", 119}, {"strh", 119}, {"strt", 119}, {"sub", 119},
    {"subb", 119}, {"subpd", 119}, {"subps", 119}, {"subsd", 119}, {"subss", 119}, {"svdc", 119}, {"svldt", 119},
    {"svts", 119}, {"swap", 119}, {"swi", 119}, {"swp", 119}, {"swpb", 119}, {"sxt", 119}, {"syscall", 119},
    {"sysenter", 119}, {"sysexit", 119}, {"sysret", 119}, {"teq", 119}, {"test", 119}, {"tst", 119}, {"uadd", 119},
    {"ucomisd", 119}, {"ucomiss", 119}, {"uhadd", 119}, {"umaal", 119}, {"umlal", 119}, {"umull", 119},
    {"unpckhpd", 119}, {"unpckhps", 119}, {"unpcklpd", 119}, {"unpcklps", 119}, {"unpckps", 119}, {"uqadd", 119},
    {"uqsub", 119}, {"usad", 119}, {"usat", 119}, {"usub", 119}, {"uxt", 119}, {"v5texp", 119}, {"verr", 119},
    {"verw", 119}, {"vmcall", 119}, {"vmclear", 119}, {"vmlaunch", 119}, {"vmptrld", 119}, {"vmptrst", 119},
    {"vmread", 119}, {"vmresume", 119}, {"vmwrite", 119}, {"vmxoff", 119}, {"vmxon", 119}, {"wait", 119},
    {"wbinvd", 119}, {"wrmsr", 119}, {"xadd", 119}, {"xch", 119}, {"xchd", 119}, {"xchg", 119}, {"xdata", 119},
    {"xgetbv", 119}, {"xlat", 119}, {"xlatb", 119}, {"xmmword", 119}, {"xorpd", 119}, {"xorps", 119}, {"xrl", 119},
    {"xrstor", 119}, {"xsave", 119}, {"xseg", 119}, {"xsetbv", 119},
    // Register
    {"a", 117}, {"ac", 117}, {"acc", 117}, {"adccon1", 117}, {"adccon2", 117}, {"adccon3", 117}, {"adcdatah", 117},
    {"adcdatal", 117}, {"adcgainh", 117}, {"adcgainl", 117}, {"adci", 117}, {"adcofsh", 117}, {"adcofsl", 117},
    {"ah", 117}, {"ax", 117}, {"b", 117}, {"bh", 117}, {"bl", 117}, {"bp", 117}, {"bpl", 117}, {"bx", 117},
    {"cap2", 117}, {"carry", 117}, {"cconv", 117}, {"cfg832", 117}, {"ch", 117}, {"chipid", 117}, {"cl", 117},
    {"cnt2", 117}, {"cpha", 117}, {"cpol", 117}, {"cpsr", 117}, {"cpsr_c", 117}, {"cpsr_cxsf", 117}, {"cr0", 117},
    {"cr1", 117}, {"cr2", 117}, {"cr3", 117}, {"cr4", 117}, {"cr5", 117}, {"cr6", 117}, {"cr7", 117}, {"cr8", 117},
    {"cs", 117}, {"cs0", 117}, {"cs1", 117}, {"cs2", 117}, {"cs3", 117}, {"cx", 117}, {"cy", 117}, {"d0", 117},
    {"d0en", 117}, {"d1", 117}, {"d1en", 117}, {"dac0h", 117}, {"dac0l", 117}, {"dac1h", 117}, {"dac1l", 117},
    {"daccon", 117}, {"dcon", 117}, {"dh", 117}, {"di", 117}, {"dil", 117}, {"dl", 117}, {"dma", 117},
    {"dmah", 117}, {"dmal", 117}, {"dmap", 117}, {"dpcon", 117}, {"dph", 117}, {"dpl", 117}, {"dpp", 117},
    {"dr0", 117}, {"dr1", 117}, {"dr2", 117}, {"dr3", 117}, {"dr4", 117}, {"dr5", 117}, {"dr6", 117}, {"dr7", 117},
    {"ds", 117}, {"dx", 117}, {"ea", 117}, {"eadc", 117}, {"eadrh", 117}, {"eadrl", 117}, {"eax", 117},
    {"ebp", 117}, {"ebx", 117}, {"econ", 117}, {"ecx", 117}, {"edata1", 117}, {"edata2", 117}, {"edata3", 117},
    {"edata4", 117}, {"edi", 117}, {"edx", 117}, {"efer", 117}, {"eflags", 117}, {"eip", 117}, {"es", 117},
    {"esi", 117}, {"esp", 117}, {"et0", 117}, {"et1", 117}, {"et2", 117}, {"ex0", 117}, {"ex1", 117},
    {"exen2", 117}, {"exf2", 117}, {"ext0", 117}, {"ext1", 117}, {"ext2", 117}, {"ext3", 117}, {"ext4", 117},
    {"ext5", 117}, {"ext6", 117}, {"ext7", 117}, {"extb0", 117}, {"extb1", 117}, {"extb2", 117}, {"extb3", 117},
    {"f", 117}, {"f0", 117}, {"f1", 117}, {"fpr0", 117}, {"fpr1", 117}, {"fpr2", 117}, {"fpr3", 117}, {"fpr4", 117},
    {"fpr5", 117}, {"fpr6", 117}, {"fpr7", 117}, {"fs", 117}, {"gdtr", 117}, {"gs", 117}, {"hour", 117},
    {"hthsec", 117}, {"i2cadd", 117}, {"i2ccon", 117}, {"i2cdat", 117}, {"i2ci", 117}, {"i2cm", 117},
    {"i2crs", 117}, {"i2ctx", 117}, {"idtr", 117}, {"ie", 117}, {"ie0", 117}, {"ie1", 117}, {"ieip2", 117},
    {"int0", 117}, {"int1", 117}, {"intval", 117}, {"ip", 117}, {"ispi", 117}, {"it0", 117}, {"it1", 117},
    {"ldtr", 117}, {"lr", 117}, {"mco", 117}, {"mde", 117}, {"mdi", 117}, {"mdo", 117}, {"min", 117}, {"mm", 117},
    {"mm0", 117}, {"mm1", 117}, {"mm2", 117}, {"mm3", 117}, {"mm4", 117}, {"mm5", 117}, {"mm6", 117}, {"mm7", 117},
    {"mmx0", 117}, {"mmx1", 117}, {"mmx2", 117}, {"mmx3", 117}, {"mmx4", 117}, {"mmx5", 117}, {"mmx6", 117},
    {"mmx7", 117}, {"ov", 117}, {"overflow", 117}, {"p", 117}, {"p0", 117}, {"p1", 117}, {"p2", 117}, {"p3", 117},
    {"padc", 117}, {"parity", 117}, {"pcon", 117}, {"pllcon", 117}, {"pre0", 117}, {"pre1", 117}, {"pre2", 117},
    {"pre3", 117}, {"ps", 117}, {"psi", 117}, {"psmcon", 117}, {"psw", 117}, {"pt0", 117}, {"pt1", 117},
    {"pt2", 117}, {"pwm0h", 117}, {"pwm0l", 117}, {"pwm1h", 117}, {"pwm1l", 117}, {"pwmcon", 117}, {"px0", 117},
    {"px1", 117}, {"r0", 117}, {"r1", 117}, {"r10", 117}, {"r10b", 117}, {"r10d", 117}, {"r10w", 117}, {"r11", 117},
    {"r11b", 117}, {"r11d", 117}, {"r11w", 117}, {"r12", 117}, {"r12b", 117}, {"r12d", 117}, {"r12w", 117},
    {"r13", 117}, {"r13b", 117}, {"r13d", 117}, {"r13w", 117}, {"r14", 117}, {"r14b", 117}, {"r14d", 117},
    {"r14w", 117}, {"r15", 117}, {"r15b", 117}, {"r15d", 117}, {"r15w", 117}, {"r2", 117}, {"r3", 117}, {"r4", 117},
    {"r5", 117}, {"r6", 117}, {"r7", 117}, {"r8", 117}, {"r8b", 117}, {"r8d", 117}, {"r8w", 117}, {"r9", 117},
    {"r9b", 117}, {"r9d", 117}, {"r9w", 117}, {"rax", 117}, {"rb8", 117}, {"rbp", 117}, {"rbx", 117},
    {"rcap2h", 117}, {"rcap2l", 117}, {"rclk", 117}, {"rcx", 117}, {"rd", 117}, {"rdi", 117}, {"rdx", 117},
    {"ren", 117}, {"rflags", 117}, {"ri", 117}, {"rip", 117}, {"rs0", 117}, {"rs1", 117}, {"rsi", 117},
    {"rsp", 117}, {"rxd", 117}, {"sbuf", 117}, {"scon", 117}, {"sconv", 117}, {"sec", 117}, {"si", 117},
    {"sign", 117}, {"sil", 117}, {"sm0", 117}, {"sm1", 117}, {"sm2", 117}, {"sp", 117}, {"spe", 117}, {"sph", 117},
    {"spicon", 117}, {"spidat", 117}, {"spim", 117}, {"spl", 117}, {"spr0", 117}, {"spr1", 117}, {"spsr", 117},
    {"ss", 117}, {"st", 117}, {"st(0)", 117}, {"st(1)", 117}, {"st(2)", 117}, {"st(3)", 117}, {"st(4)", 117},
    {"st(5)", 117}, {"st(6)", 117}, {"st(7)", 117}, {"st0", 117}, {"st1", 117}, {"st2", 117}, {"st3", 117},
    {"st4", 117}, {"st5", 117}, {"st6", 117}, {"st7", 117}, {"t0", 117}, {"t1", 117}, {"t2", 117}, {"t2con", 117},
    {"t2ex", 117}, {"t3con", 117}, {"t3fd", 117}, {"tb8", 117}, {"tclk", 117}, {"tcon", 117}, {"tf0", 117},
    {"tf1", 117}, {"tf2", 117}, {"th0", 117}, {"th1", 117}, {"th2", 117}, {"ti", 117}, {"timecon", 117},
    {"tl0", 117}, {"tl1", 117}, {"tl2", 117}, {"tmod", 117}, {"tpr", 117}, {"tr", 117}, {"tr0", 117}, {"tr1", 117},
    {"tr2", 117}, {"tr3", 117}, {"tr4", 117}, {"tr5", 117}, {"tr6", 117}, {"tr7", 117}, {"txd", 117}, {"wcol", 117},
    {"wdcon", 117}, {"wde", 117}, {"wdir", 117}, {"wds", 117}, {"wdwr", 117}, {"wr", 117}, {"xmm", 117},
    {"xmm0", 117}, {"xmm1", 117}, {"xmm10", 117}, {"xmm11", 117}, {"xmm12", 117}, {"xmm13", 117}, {"xmm14", 117},
    {"xmm15", 117}, {"xmm2", 117}, {"xmm3", 117}, {"xmm4", 117}, {"xmm5", 117}, {"xmm6", 117}, {"xmm7", 117},
    {"xmm8", 117}, {"xmm9", 117}, {"ymm0", 117}, {"ymm1", 117}, {"ymm10", 117}, {"ymm11", 117}, {"ymm12", 117},
    {"ymm13", 117}, {"ymm14", 117}, {"ymm15", 117}, {"ymm2", 117}, {"ymm3", 117}, {"ymm4", 117}, {"ymm5", 117},
    {"ymm6", 117}, {"ymm7", 117}, {"ymm8", 117}, {"ymm9", 117}, {"zero", 117},
    // Directive
    {".186", 16}, {".286", 16}, {".286c", 16}, {".286p", 16}, {".287", 16}, {".386", 16}, {".386p", 16},
    {".387", 16}, {".486", 16}, {".486c", 16}, {".486p", 16}, {".586", 16}, {".586p", 16}, {".686", 16},
    {".686p", 16}, {".8086", 16}, {".8087", 16}, {".alpha", 16}, {".code", 16}, {".const", 16}, {".cref", 16},
    {".data", 16}, {".dosseg", 16}, {".err", 16}, {".err1", 16}, {".err2", 16}, {".errb", 16}, {".errdef", 16},
    {".errdif", 16}, {".erre", 16}, {".fardata", 16}, {".k3d", 16}, {".lall", 16}, {".lfcond", 16}, {".list", 16},
    {".mmx", 16}, {".model", 16}, {".msfloat", 16}, {".nocref", 16}, {".nolist", 16}, {".nolistmacro", 16},
    {".radix", 16}, {".sall", 16}, {".seq", 16}, {".sfcond", 16}, {".stack", 16}, {".type", 16}, {".xall", 16},
    {".xcref", 16}, {".xlist", 16}, {".xmm", 16}, {"__file__", 16}, {"__line__", 16}, {"addr", 16}, {"align", 16},
    {"arg", 16}, {"assign", 16}, {"assume", 16}, {"at", 16}, {"basic", 16}, {"byte", 16}, {"c", 16},
    {"casemap", 16}, {"catstr", 16}, {"code", 16}, {"codeptr", 16}, {"codeseg", 16}, {"codesize", 16}, {"comm", 16},
    {"comment", 16}, {"common", 16}, {"compact", 16}, {"cond", 16}, {"cpu", 16}, {"curseg", 16}, {"data", 16},
    {"dataptr", 16}, {"datasize", 16}, {"date", 16}, {"dd", 16}, {"define", 16}, {"df", 16}, {"dosseg", 16},
    {"dq", 16}, {"dt", 16}, {"dup", 16}, {"dword", 16}, {"echo", 16}, {"elif", 16}, {"else", 16}, {"elseif", 16},
    {"elseifdef", 16}, {"elseifidn", 16}, {"elseifidni", 16}, {"end", 16}, {"endif", 16}, {"endm", 16},
    {"endmacro", 16}, {"endp", 16}, {"endrep", 16}, {"ends", 16}, {"endstruc", 16}, {"environ", 16},
    {"epilogue", 16}, {"epiloguedef", 16}, {"eq", 16}, {"equ", 16}, {"error", 16}, {"even", 16}, {"exitm", 16},
    {"export", 16}, {"expr32", 16}, {"extern", 16}, {"externdef", 16}, {"extrn", 16}, {"far", 16}, {"far16", 16},
    {"far32", 16}, {"fardata", 16}, {"farstack", 16}, {"filename", 16}, {"flat", 16}, {"for", 16}, {"forc", 16},
    {"fortran", 16}, {"fword", 16}, {"ge", 16}, {"global", 16}, {"goto", 16}, {"group", 16}, {"gt", 16},
    {"high", 16}, {"highword", 16}, {"huge", 16}, {"ideal", 16}, {"iend", 16}, {"if", 16}, {"if1", 16}, {"if2", 16},
    {"ifb", 16}, {"ifdef", 16}, {"ifdif", 16}, {"ifdifi", 16}, {"ife", 16}, {"ifid", 16}, {"ifidn", 16},
    {"ifidni", 16}, {"ifnb", 16}, {"ifndef", 16}, {"ifnum", 16}, {"ifstr", 16}, {"incbin", 16}, {"include", 16},
    {"includelib", 16}, {"instr", 16}, {"integer", 16}, {"interface", 16}, {"irp", 16}, {"irpc", 16},
    {"istruc", 16}, {"jumps", 16}, {"label", 16}, {"large", 16}, {"le", 16}, {"length", 16}, {"lengthof", 16},
    {"listing", 16}, {"local", 16}, {"locals", 16}, {"low", 16}, {"lowword", 16}, {"lroffset", 16}, {"lt", 16},
    {"macro", 16}, {"mask", 16}, {"masm", 16}, {"masm51", 16}, {"medium", 16}, {"memory", 16}, {"mm2word", 16},
    {"mmword", 16}, {"model", 16}, {"multerrs", 16}, {"name", 16}, {"near", 16}, {"near32", 16}, {"nle", 16},
    {"nokeyword", 16}, {"nolist", 16}, {"noljmp", 16}, {"nolocals", 16}, {"nomasm51", 16}, {"none", 16},
    {"nonunique", 16}, {"noscoped", 16}, {"nosmart", 16}, {"nothing", 16}, {"offset", 16}, {"opattr", 16},
    {"option", 16}, {"out", 16}, {"page", 16}, {"para", 16}, {"pascal", 16}, {"pop", 16}, {"popcontext", 16},
    {"private", 16}, {"proc", 16}, {"prologue", 16}, {"prologuedef", 16}, {"proto", 16}, {"ptr", 16},
    {"public", 16}, {"publicdll", 16}, {"purge", 16}, {"push", 16}, {"pushcontext", 16}, {"pword", 16},
    {"quirks", 16}, {"qword", 16}, {"readonly", 16}, {"real10", 16}, {"real4", 16}, {"real8", 16}, {"record", 16},
    {"rep", 16}, {"rept", 16}, {"req", 16}, {"resb", 16}, {"resd", 16}, {"resq", 16}, {"resw", 16}, {"sbyte", 16},
    {"sdword", 16}, {"section", 16}, {"seg", 16}, {"segment", 16}, {"short", 16}, {"size", 16}, {"sizeof", 16},
    {"sizestr", 16}, {"small", 16}, {"smart", 16}, {"stack", 16}, {"startup", 16}, {"stdcall", 16}, {"struc", 16},
    {"struct", 16}, {"substr", 16}, {"subtitle", 16}, {"subttl", 16}, {"sword", 16}, {"symtype", 16}, {"tbyte", 16},
    {"textequ", 16}, {"this", 16}, {"time", 16}, {"tiny", 16}, {"title", 16}, {"tword", 16}, {"type", 16},
    {"typedef", 16}, {"union", 16}, {"use16", 16}, {"use32", 16}, {"uses", 16}, {"vararg", 16}, {"version", 16},
    {"width", 16}, {"word", 16}, {"wordsize", 16},
    // Operator
    {"!=", 2}, {"$pby", 2}, {"$pdwo", 2}, {"$ppoi", 2}, {"$pqwo", 2}, {"$pwo", 2}, {"%", 2}, {"+", 2}, {"-", 2},
    {"<", 2}, {"<<", 2}, {"<=", 2}, {"=", 2}, {"==", 2}, {">", 2}, {">=", 2}, {">>", 2}, {">>>", 2}, {"^", 2},
    {"by", 2}, {"dwo", 2}, {"hi", 2}, {"mod", 2}, {"not", 2}, {"or", 2}, {"poi", 2}, {"qwo", 2}, {"wo", 2},
    {"xor", 2}, {"|", 2},
    // Keyword
    {"al", 6}, {"const", 6}, {"createseg", 6}, {"eds", 6}, {"int", 6}, {"leave", 6},
    // Control
    {"cbegin", 7}, {"ccall", 7}, {"cend", 7}, {"cproc", 7}, {"sbegin", 7}, {"send", 7},
    // Delimiter
    {",", 3},
};

// Flat list of the words in rgX86Keywords without their styles. Init publishes two views of one
// vocabulary, the word and style pairs and the bare words, and building the second from the first
// means that a word added to the table appears in both with no second list to maintain.
struct X86Reserved {
    // Sized from the table itself, so it has one slot for each pair and grows with it. The entries
    // are borrowed pointers to the string literals of the table; nothing here is allocated or
    // freed.
    const char* rg[std::size(rgX86Keywords)];
    // Leaves no slot unset: the loop runs over the same std::size that gives the array its length.
    // Slot i holds the word of pair i, so both views keep the same order and the same count.
    X86Reserved()
    {
        for (size_t i = 0; i < std::size(rgX86Keywords); ++i)
            rg[i] = rgX86Keywords[i].sz;
    }
};
// Has to stay below rgX86Keywords, because namespace-scope objects of one source file that need
// run-time initialization are set up in order of definition. It also has to remain an object of
// static lifetime: Init hands out the address of its array, not a copy, and a local object would
// leave that pointer dangling.
const X86Reserved x86Reserved;

constexpr int ttFunc = 0, ttMacro = 1, ttStruct = 2, ttConst = 6, ttVar = 5;
// Number of lines read between two interrupt checks in ParseFile. A smaller value reacts sooner
// but calls FCheckInterrupt more often; it must not be 0, as it is the divisor of a remainder.
constexpr int clnInterruptEvery = 50;

// Only the space and the tab separate words here. The terminating zero is not blank, so a loop
// that skips blanks stops by itself at the end of a string, while a loop that skips non-blanks
// needs its own test for the zero.
bool FBlank(char ch) { return ch == ' ' || ch == '\t'; }

// Compares a whole word, ignoring case. The word is a slice of the line with no terminator of its
// own, which is why its length comes from the view and not from strlen.
bool FWordNoCase(std::string_view w, const char* sz)
{
    // The length test comes first for two reasons: it makes the match exact, so "procs" or "pro"
    // is not "proc", and it keeps the comparison, which covers w.size() characters, inside sz.
    return w.size() == strlen(sz) && FEqualRgchNoCase(w.data(), sz, (int)w.size());
}

// The symbol of one filtered line (cut at its first ';'), or none. False when out of memory.
bool FAsmLine(Tgl* ptgl, int32_t ln, char* szLine)
{
    // Cuts the caller's buffer in place, before anything else looks at it. Without the cut a line
    // such as "; proc notes" would have ";" as its first word and "proc" as its second, and would
    // yield a function. A ';' inside quotes cuts as well, but in a line like "msg db 'a;b'" the
    // two words that decide are already to the left of it.
    if (char* pchSemi = strchr(szLine, ';'))
        *pchSemi = 0;
    // The macro form of a procedure, where the name follows the keyword instead of preceding it,
    // so it is tried before the general rule. Unlike the words below, "cProc" is matched with
    // exactly this case. It may stand anywhere in the line, but only its first occurrence is
    // looked at, and a blank must follow its five letters; at the end of the line pch[5] is the
    // terminating zero, which fails that test.
    if (const char* pch = strstr(szLine, "cProc"); pch && FBlank(pch[5])) {
        // The name is taken as the word in front of the first comma after the keyword: in "cProc
        // Foo,<FAR,PUBLIC>" that is the comma after Foo, and the later one plays no part. Without
        // a comma control falls through to the general rule, where "cProc Foo" has Foo as its
        // second word and gives no symbol.
        if (const char* pchComma = strchr(pch + 5, ','))
            return TglAddWordBefore(ptgl, ttFunc, ln, 1, ln, szLine, pchComma) != 0;
    }
    // From here on the line is split by hand into its first word, the candidate name, and its
    // second word, which alone decides the type. The rest of the line is never examined.
    const char* p = szLine;
    // Indentation doesn't matter: a name may start in any column. An empty line, or one that held
    // nothing but a comment before the cut, leaves p on the terminating zero, and the loops below
    // then don't move it.
    while (FBlank(*p))
        ++p;
    // Only a blank ends the word, so punctuation stays part of it: "count:" is one word with its
    // colon, and "x=5" is one word as a whole.
    while (*p && !FBlank(*p))
        ++p;
    // Remembered one past the last character of the first word, because TglAddWordBefore is given
    // an end position and p is about to move on to the second word.
    const char* pchFirstEnd = p;
    // Several blanks or tabs between name and keyword count as one gap, so columns aligned with
    // tabs split the same way as a single space.
    while (FBlank(*p))
        ++p;
    // A line of no words or of one word, such as a bare label or "ret", declares nothing. That is
    // a normal result and must return true, since false makes ParseFile throw away the whole list.
    if (!*p)
        return true;
    // Start of the second word. It is known to hold at least one character, because the blanks
    // were skipped and the end of the line was ruled out just above.
    const char* pchSecond = p;
    // The second word also ends only at a blank or at the end of the line, so "=" is recognized
    // when it stands between blanks: "x = 5" gives "=", while "x =5" gives "=5", which matches
    // nothing.
    while (*p && !FBlank(*p))
        ++p;
    // A view into szLine, not a copy. It stays valid because nothing writes to the buffer after
    // the cut at the ';'.
    const std::string_view second(pchSecond, static_cast<size_t>(p - pchSecond));
    // -1 stands for "declares nothing"; 0 would mean a function.
    int tt = -1;
    // Each test is for the complete word, so "endp" is not taken for "proc", nor "struct" for
    // "struc". The tests exclude one another and their order doesn't affect the result. Example:
    // "Foo PROC near" has the second word "PROC", matches here regardless of case, and becomes a
    // function named by the word before it.
    if (FWordNoCase(second, "proc"))
        tt = ttFunc;
    else if (FWordNoCase(second, "macro"))
        tt = ttMacro;
    else if (FWordNoCase(second, "equ") || second == "=")
        tt = ttConst;
    else if (FWordNoCase(second, "struc"))
        tt = ttStruct;
    else if (FWordNoCase(second, "dw") || FWordNoCase(second, "db") || FWordNoCase(second, "dd"))
        tt = ttVar;
    // Most instructions end here: in "mov ax, 1" the second word is "ax,", which is none of the
    // declaring words. Again true, because nothing failed.
    if (tt < 0)
        return true;
    // The name ends where the first word ends. For a data line this is moved back below; the other
    // types use it as it is.
    const char* pchEnd = pchFirstEnd;
    // A data label may carry a colon that is not part of its name. For "count: dw 5" the end
    // starts at offset 6, after the colon, and steps back once to 5, so the word before it is
    // "count". The comparison with szLine comes first in the condition, so that a label made of
    // colons alone stops at the start of the buffer instead of reading the character before it.
    if (tt == ttVar)
        while (pchEnd > szLine && (FBlank(pchEnd[-1]) || pchEnd[-1] == ':'))
            --pchEnd;
    // A zero result is the one way this function fails, here and in the cProc branch, and the
    // caller reports it as low memory. A new branch that returns false for any other reason would
    // be reported the same way and would empty the symbol list.
    return TglAddWordBefore(ptgl, tt, ln, 1, ln, szLine, pchEnd) != 0;
}

}  // namespace

// Sets up the language record: the base class first, then the properties that differ for this
// language, the word tables, and last the styled ranges. A false result can come from the first
// step or from the last, so the fields may already be filled in when it fails.
bool LangAsmX86::Init(const char* szDisplayName, int ilangWant)
{
    // Has to run before the assignments below, because some of them change what is already there:
    // flags is combined with its earlier value, and the ranges are appended to an existing set. On
    // failure nothing of this class has been set yet.
    if (!LangInternal::Init(szDisplayName, ilangWant))
        return false;
    // Marks the language as built in, as LangVHDL does for its own record.
    kind = langkBuiltin;
    szSelf = "";
    // Directives such as ".model" and "$pby" are words of the table.
    strcpy(szIdentExtra, "_.$");
    // Added with |= so that whatever the base Init put in flags is kept. VHDL turns on more of
    // these, among them numbers and comment styles; this language asks only for syntax formatting
    // and decorations.
    flags |= flangSyntax | flangDecorations;
    // Clears just this one bit and leaves the others alone. It must come after the base Init,
    // which could otherwise set the bit again.
    flags &= ~flangSmartTab;
    // An array and not a pointer, because the next line takes its sizeof: 8 bytes, the seven
    // characters of the name plus the terminator. With a pointer, sizeof would give the size of
    // the pointer.
    const char szFile[] = "X86.tom";
    // Passes the name as a start and an end, sizeof - 1 = 7 characters on, so the terminator lies
    // outside the range. The first two arguments give the destination array and its full size.
    CopyRangeToSz(szTokMacroFile, sizeof(szTokMacroFile), szFile, szFile + sizeof(szFile) - 1);
    // The words of the table are written in lower case, so this setting matters for sources that
    // write "MOV" or "Proc". FAsmLine doesn't consult it: it ignores case through FWordNoCase on
    // its own, with "cProc" as its exception.
    fCaseSensitive = 0;
    fCPreprocessor = 0;
    fSmartIndent = 0;
    fContainsSource = 1;
    // Stores the address of the array inside x86Reserved, which is why that object has to outlive
    // the language record.
    rgszReservedSrc = x86Reserved.rg;
    // The count must describe the array set on the line above. As X86Reserved is sized from the
    // pair table, this is the same number as cKeywordPairs below, and the two can't drift apart.
    cReserved = static_cast<int32_t>(std::size(x86Reserved.rg));
    // The pairs are used straight from the constant table, where VHDL has to assemble its own at
    // startup. Each pair carries the style number its word is shown in, so changing the look of a
    // word means changing its number in the table.
    rgKeywordPairs = rgX86Keywords;
    cKeywordPairs = static_cast<int32_t>(std::size(rgX86Keywords));
    // The set of ranges has a case setting of its own, apart from the language's fCaseSensitive,
    // and both are set. It bears on the "TITLE" entry below, the only range here whose opening
    // text contains letters.
    ranges.fCaseSensitive = 0;
    // Comments have style 95 and strings of either quote style 5, the same numbers VHDL uses for
    // them. The line kind takes no closing text, while the quoted kinds name their closing quote.
    // The first three entries leave the trailing members at their defaults; only the last one
    // spells them out.
    static const StyledRangeDef rgdef[] = {
        {rngLine, ";", "", 95},
        {rngMulti, "\"", "\"", 5},
        {rngMulti, "'", "'", 5},
        // The directive's text is shown as a string; a user's range, replaced with theirs.
        {rngLine, "TITLE", "", 5, nullptr, false},
    };
    // The result of the append is the result of Init, so a language whose ranges could not be
    // added counts as not initialized.
    return FAppendStyledRanges(&ranges, rgdef, static_cast<int>(std::size(rgdef)));
}

// Fills ptgl with the symbols of the lines lnFirst to lnLast, one line at a time and with no state
// carried from one line to the next. The two column arguments are unnamed because the work is done
// on whole lines. When it fails in the middle of the text the list is emptied first, so a caller
// never receives a partial one; when the read can't even begin, the list is left as it was.
bool LangAsmX86::ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int, int32_t lnLast, int, bool fInterrupt)
{
    // The reader holds the position in the text between calls. It is initialized, then started at
    // lnFirst, then asked for lines, and that order has to be kept.
    FilteredReader rd;
    InitFilteredReader(&rd);
    // The leading :: selects the global function even where the class or a base has a member of
    // the same name; the read call in the loop does the same. fInterrupt is passed on to the
    // reader as well as being tested in the loop.
    if (!::BeginFilteredRead(pdoc, lnFirst, false, false, true, false, false, fInterrupt, ' ', &rd))
        return false;
    // Turns the inclusive last line into an exclusive limit. In a document of 100 lines, lnLast 9
    // gives 10, and both -1 and 100 give 100: a negative or too large last line means "to the
    // end". The order of the tests also keeps lnLast + 1 from exceeding cln.
    const int32_t lnLim = lnLast >= 0 && lnLast < pdoc->cln ? lnLast + 1 : pdoc->cln;
    TglBulk bulk;
    // One buffer for all lines. The read call is given no size, so this length is an agreement
    // with ReadFilteredSz and must not be reduced on its own. FAsmLine may write into the buffer
    // because each read fills it afresh.
    char szLine[4096];
    // Set by the reader on each call to the number of the line it delivered, and passed on as the
    // line of the symbol. It is not counted here.
    int32_t ln = 0;
    // Counts the lines read, separately from ln, so the interval between interrupt checks doesn't
    // depend on where the parse starts or on how the line numbers advance.
    int32_t cLines = 0;
    // The loop ends when the reader has no more to give, or at the limit just below; both lead to
    // the successful return.
    while (::ReadFilteredSz(&rd, &ln, szLine)) {
        // The reader was told where to start but not where to stop, so the end of the range is
        // enforced here, before the line can add a symbol.
        if (ln >= lnLim)
            break;
        // The order of the conditions matters. With fInterrupt off, neither the counter nor the
        // check is touched. With it on, the counter is raised before the remainder is taken, so
        // FCheckInterrupt is first called at the 50th line, then at the 100th, and not at the very
        // first.
        if (fInterrupt && ++cLines % clnInterruptEvery == 0 && FCheckInterrupt()) {
            // Symbols found so far are dropped, because a list that stops at an arbitrary line
            // would look like a complete one.
            TglEmpty(ptgl);
            // The message goes through "%s" so that its text is printed as it stands and is not
            // itself read as a format.
            ErcSet("%s", szTokInterrupted);
            return false;
        }
        // False means that a symbol could not be added, not that the line had none; lines without
        // a symbol return true and the loop goes on.
        if (!FAsmLine(ptgl, ln, szLine)) {
            // Same rule as for an interrupt: empty the list, set the error, return false. Any
            // further early exit from this loop should follow it.
            TglEmpty(ptgl);
            ErcSet(ercLowMemory);
            return false;
        }
    }
    // Reached also when no line declared anything; an empty list is then a valid result and no
    // error is set.
    return true;
}

// Answers for lines that are comments from their first visible character on. In "mov ax, 1 ; note"
// the first such character is 'm', so the answer is false for every column, even those after the
// ';'.
bool LangAsmX86::IsInComment(Doc* pdoc, int32_t ln, int ich)
{
    // A view of the line's text, so the loop must test the length: there is no terminating zero to
    // rely on.
    std::string_view s = DocLineView(pdoc, ln);
    // Ends up as the index of the first character that is not blank, or as the length of the line
    // when there is none.
    size_t i = 0;
    while (i < s.size() && FBlank(s[i]))
        ++i;
    // The length test comes first, so s[i] isn't read on an empty or blank line, which gives
    // false. The column must lie strictly after the ';': for "  ; note" i is 2, so column 2, just
    // before the ';', is still outside the comment and column 3 is inside. The cast keeps the
    // comparison signed, so a negative ich would give false instead of turning into a huge
    // unsigned number.
    return i < s.size() && s[i] == ';' && static_cast<int>(i) < ich;
}
