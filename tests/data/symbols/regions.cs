#region Usings
using System;
#endregion
#if DEBUG
class Probe { }
#elif TRACE
class Trace { }
#else
class Quiet { }
#endif
